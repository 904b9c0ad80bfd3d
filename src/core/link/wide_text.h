#pragma once

// Windows only: the program keeps every text and path in UTF-8; the system's wide calls take
// and give UTF-16. Invalid input becomes U+FFFD rather than being cut off.

#include <string>
#include <string_view>

namespace z9 {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace z9
