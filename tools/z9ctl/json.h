#pragma once

// The little JSON that z9ctl --json writes: objects with keys in the order given, arrays,
// strings, numbers and booleans. Texts are UTF-8; control characters become \u00XX.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace z9::ctl {

inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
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
