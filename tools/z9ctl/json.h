#pragma once

// z9ctl --json writes its documents with nlohmann's ordered JSON: keys in the order given, no
// spaces. Two rules of its own come on top. A text is not always UTF-8 (a path is whatever
// bytes the system allows): each byte that does not belong to a well-formed UTF-8 sequence
// becomes U+FFFD, so that the document always parses, as JSON must be UTF-8. And every control
// character (C0, DEL and C1) is written as \u00XX, the same six characters whichever it is, so
// that no terminal acts on one.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace z9::ctl {

using JsonValue = nlohmann::ordered_json;

// The length of the well-formed UTF-8 sequence that starts `text` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when it does not start one.
inline std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrower after some first bytes
    unsigned char high = 0xBF;
    if (first < 0x80) {
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// `text` with each byte outside a well-formed sequence replaced by U+FFFD.
inline std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// A dumped document with its controls as \u00XX: the library writes \b \t \n \f \r in their
// short forms and DEL and C1 as they are. Outside strings a document holds neither backslashes
// nor bytes above 0x7E, and in valid UTF-8 a 0xC2 always leads its character.
inline std::string EscapeControls(std::string_view dumped) {
    std::string out;
    out.reserve(dumped.size());
    const auto escape = [&out](unsigned code) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        out += escaped;
    };
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0u;
        if (byte == '\\') {
            constexpr std::string_view Short = "btnfr";
            constexpr std::string_view Meaning = "\b\t\n\f\r";
            const std::size_t k = Short.find(static_cast<char>(next));
            if (k != std::string_view::npos) {
                escape(static_cast<unsigned char>(Meaning[k]));
            } else {
                out.append(dumped.substr(i, 2));
            }
            ++i;
        } else if (byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(next);  // U+0080..U+009F
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// An object built key by key, in order.
class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value) {
        return Raw(key, ValidUtf8(value));
    }
    JsonObject& Number(std::string_view key, long long value) { return Raw(key, value); }
    JsonObject& Flag(std::string_view key, bool value) { return Raw(key, value); }
    JsonObject& Null(std::string_view key) { return Raw(key, nullptr); }
    // Any value: an object or array built elsewhere.
    JsonObject& Raw(std::string_view key, JsonValue value) {
        json_[ValidUtf8(key)] = std::move(value);
        return *this;
    }
    const JsonValue& Json() const { return json_; }

private:
    JsonValue json_ = JsonValue::object();
};

inline JsonValue JsonArray(std::vector<JsonValue> items) {
    JsonValue array = JsonValue::array();
    for (JsonValue& item : items) {
        array.push_back(std::move(item));
    }
    return array;
}

// The document on stdout, on a line of its own.
inline void PrintJson(const JsonValue& json) {
    const std::string dumped = json.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    std::printf("%s\n", EscapeControls(dumped).c_str());
}

}  // namespace z9::ctl
