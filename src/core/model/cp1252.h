#pragma once

// Windows-1252, the unit's character set: job text lines, material and gas names are stored as
// single bytes of this code page. The tool itself works in UTF-8.
//
// The five positions the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control characters of the same number (U+0081 ...), as Windows does, so that every byte
// survives a round trip through UTF-8 unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z9 {

// The character of one Windows-1252 byte.
char32_t Cp1252ToCodePoint(std::uint8_t byte);
// The byte of `c`, or nullopt when Windows-1252 has no byte for it.
std::optional<std::uint8_t> CodePointToCp1252(char32_t c);
// Whether `c` has a Windows-1252 byte; an editor's character filter. Note that this includes the
// C0 and C1 control characters; a text editor should refuse those separately.
bool IsCp1252Encodable(char32_t c);

// Appends the UTF-8 sequence of `c` (a code point up to U+10FFFF).
void AppendUtf8(char32_t c, std::string& out);

// Every byte string is valid Windows-1252, so this cannot fail.
std::string Cp1252ToUtf8(std::string_view bytes);
// nullopt when `utf8` is not well-formed UTF-8 (stray or missing continuation bytes, overlong
// forms, surrogates, values above U+10FFFF) or holds a character without a Windows-1252 byte.
// Nothing is ever replaced silently.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

}  // namespace z9
