#include "core/model/texts.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <span>

#include "core/model/cp1252.h"
#include "core/model/resources.h"

namespace z9 {

namespace {

std::optional<TextId> ParseId(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<TextId>(value);
}

// Undoes \t, \n and \\; any other backslash sequence makes the line malformed.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

void ParseLine(std::string_view line, TextTable& table) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);  // tolerate files saved with CRLF
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        return;
    }
    const std::optional<TextId> id = ParseId(line.substr(0, tab));
    std::optional<std::string> text = Unescape(line.substr(tab + 1));
    // A text that cannot be shown in the unit's character set would turn into garbage later.
    if (!id || !text || !Utf8ToCp1252(*text)) {
        return;
    }
    table[*id] = std::move(*text);
}

TextTable ParseResource(std::span<const std::uint8_t> bytes) {
    return ParseTextTable(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const TextTable& TableFor(Language language) {
    // Parsed once on first use; function-local statics make that safe from any thread.
    static const TextTable english = ParseResource(resources::StringsEnglish());
    static const TextTable german = ParseResource(resources::StringsGerman());
    return language == Language::German ? german : english;
}

std::atomic<Language>& LanguageSetting() {
    static std::atomic<Language> setting{LanguageFromEnvironment()};
    return setting;
}

bool NamesGerman(std::string_view locale) {
    if (!locale.starts_with("de")) {
        return false;
    }
    // "de" alone or followed by territory, codeset or modifier; not e.g. "dev".
    return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

TextTable ParseTextTable(std::string_view data) {
    TextTable table;
    while (!data.empty()) {
        const std::size_t end = data.find('\n');
        ParseLine(data.substr(0, end), table);
        if (end == std::string_view::npos) {
            break;
        }
        data.remove_prefix(end + 1);
    }
    return table;
}

std::string LoadText(TextId id, Language language) {
    const TextTable& table = TableFor(language);
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

std::string LoadText(TextId id) {
    return LoadText(id, CurrentLanguage());
}

namespace {

std::string CountIn(const std::string& format, int count) {
    const std::size_t at = format.find("%d");
    if (at == std::string::npos) {
        return format;
    }
    return format.substr(0, at) + std::to_string(count) + format.substr(at + 2);
}

}  // namespace

// English and German take the singular for exactly one alone.
std::string CountText(int count, TextId one, TextId other) {
    return CountIn(LoadText(count == 1 ? one : other), count);
}

std::string ByteCountText(int count) {
    return CountText(count, TextByteCountOne, TextByteCountOther);
}

std::string ByteCountText(int count, Language language) {
    return CountIn(LoadText(count == 1 ? TextByteCountOne : TextByteCountOther, language), count);
}

Language CurrentLanguage() {
    return LanguageSetting().load();
}

void SetLanguage(Language language) {
    LanguageSetting().store(language);
}

Language ChooseLanguage(std::string_view lcAll, std::string_view lcMessages,
                        std::string_view lang) {
    for (std::string_view value : {lcAll, lcMessages, lang}) {
        if (!value.empty()) {
            return NamesGerman(value) ? Language::German : Language::English;
        }
    }
    return Language::English;
}

Language LanguageFromEnvironment() {
    return ChooseLanguage(Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG"));
}

// Names compare without regard to case or runs of blanks.
std::string FoldCase(std::string_view text) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        out += c;
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (static_cast<unsigned char>(c) == 0xC3 &&
            (next == 0x84 || next == 0x96 || next == 0x9C)) {
            out += static_cast<char>(next + 0x20);  // Ä Ö Ü -> ä ö ü
            ++i;
        }
    }
    return out;
}

}  // namespace z9
