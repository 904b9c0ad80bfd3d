#pragma once

// The little JSON that z9ctl --json writes: objects with keys in the order given, arrays,
// strings, numbers and booleans. Texts are UTF-8; control characters (C0, DEL and C1) become
// \u00XX. A text is not always UTF-8 (a path is whatever bytes the system allows): a byte that
// does not belong to a well-formed UTF-8 sequence becomes U+FFFD, so that the document always
// parses, as JSON must be UTF-8.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace z9::ctl {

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
    } else if (first >= 0xC2 && first <= 0xDF) {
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

inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    const auto escape = [&out](unsigned code) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        out += escaped;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            escape(static_cast<unsigned char>(text[i + 1]));  // U+0080..U+009F
        } else if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD, for this one byte
            ++i;
            continue;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value) {
        return Raw(key, JsonString(value));
    }
    JsonObject& Number(std::string_view key, long long value) {
        return Raw(key, std::to_string(value));
    }
    JsonObject& Flag(std::string_view key, bool value) {
        return Raw(key, value ? "true" : "false");
    }
    JsonObject& Null(std::string_view key) { return Raw(key, "null"); }
    // A value that is JSON already (an object or array).
    JsonObject& Raw(std::string_view key, const std::string& json) {
        body_ += (body_.empty() ? "" : ",") + JsonString(key) + ":" + json;
        return *this;
    }
    std::string Json() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

inline std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i > 0 ? "," : "") + items[i];
    }
    return out + "]";
}

// The document on stdout, on a line of its own.
inline void PrintJson(const std::string& json) {
    std::printf("%s\n", json.c_str());
}

}  // namespace z9::ctl
