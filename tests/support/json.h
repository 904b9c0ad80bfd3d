#pragma once

// Reads what the programs print with --json, strictly (nlohmann's parser: any syntax error,
// trailing commas, bare words, unescaped controls, text after the document or bytes that are
// not UTF-8 fail), into a plain tree the tests look into.

#include <map>
#include <nlohmann/json.hpp>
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
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
            return std::nullopt;
        }
        return Tree(parsed);
    }

private:
    static JsonValue Tree(const nlohmann::json& json) {
        JsonValue value;
        if (json.is_boolean()) {
            value.type = JsonValue::Type::Bool;
            value.flag = json.get<bool>();
        } else if (json.is_number()) {
            value.type = JsonValue::Type::Number;
            value.number = json.get<double>();
        } else if (json.is_string()) {
            value.type = JsonValue::Type::String;
            value.text = json.get<std::string>();
        } else if (json.is_array()) {
            value.type = JsonValue::Type::Array;
            for (const nlohmann::json& item : json) {
                value.items.push_back(Tree(item));
            }
        } else if (json.is_object()) {
            value.type = JsonValue::Type::Object;
            for (const auto& [key, member] : json.items()) {
                value.members[key] = Tree(member);
            }
        }
        return value;
    }
};

}  // namespace z9::test
