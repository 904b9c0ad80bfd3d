#pragma once

// A strict little JSON reader for checking what the programs print with --json: any syntax
// error (trailing commas, bare words, unescaped controls, text after the document) fails.

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z9::test {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue missing;
        const auto it = members.find(key);
        return it == members.end() ? missing : it->second;
    }
    bool Has(const std::string& key) const { return members.count(key) > 0; }
};

class JsonReader {
public:
    // The document, or nullopt when `text` is not exactly one JSON value (whitespace around).
    static std::optional<JsonValue> Parse(std::string_view text) {
        JsonReader reader(text);
        JsonValue value;
        if (!reader.Value(value)) {
            return std::nullopt;
        }
        reader.Space();
        if (reader.at_ != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    void Space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r')) {
            ++at_;
        }
    }
    bool Take(char c) {
        Space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (s_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) {
                return false;
            }
            const char e = s_[at_++];
            const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string_view::npos) {
                out += meaning[k];
            } else if (e == 'u' && at_ + 4 <= s_.size()) {
                const unsigned code =
                    std::strtoul(std::string(s_.substr(at_, 4)).c_str(), nullptr, 16);
                at_ += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else {
                    out += "\\u" + std::string(s_.substr(at_ - 4, 4));  // kept as written
                }
            } else {
                return false;
            }
        }
        return false;
    }
    bool Value(JsonValue& v) {
        Space();
        if (at_ >= s_.size()) {
            return false;
        }
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.type = JsonValue::Type::Object;
            if (Take('}')) {
                return true;
            }
            do {
                std::string key;
                JsonValue member;
                Space();
                if (!String(key) || !Take(':') || !Value(member)) {
                    return false;
                }
                v.members[key] = std::move(member);
            } while (Take(','));
            return Take('}');
        }
        if (c == '[') {
            ++at_;
            v.type = JsonValue::Type::Array;
            if (Take(']')) {
                return true;
            }
            do {
                v.items.emplace_back();
                if (!Value(v.items.back())) {
                    return false;
                }
            } while (Take(','));
            return Take(']');
        }
        if (c == '"') {
            v.type = JsonValue::Type::String;
            return String(v.text);
        }
        if (Word("true") || Word("false")) {
            v.type = JsonValue::Type::Bool;
            v.flag = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
            return true;
        }
        if (Word("null")) {
            return true;
        }
        const std::size_t start = at_;
        while (at_ < s_.size() &&
               std::string_view("-+.eE0123456789").find(s_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (at_ == start) {
            return false;
        }
        char* end = nullptr;
        const std::string number(s_.substr(start, at_ - start));
        v.type = JsonValue::Type::Number;
        v.number = std::strtod(number.c_str(), &end);
        return end == number.c_str() + number.size();
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace z9::test
