// Text conversions the platform needs between its wide strings (UTF-16),
// the host's UTF-8 and the ANSI code page (Windows-1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephra::base {

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view utf8);
// Length of a NUL-terminated wide string.
size_t WideLength(const char16_t* text);
inline std::u16string_view WideView(const char16_t* text) {
    return text ? std::u16string_view(text, WideLength(text)) : std::u16string_view();
}

// One character of Windows-1252 to UTF-16 and back; '?' for a character the
// code page cannot hold.
char16_t AnsiToWide(uint8_t c);
uint8_t WideToAnsi(char16_t c, bool* lossy = nullptr);

} // namespace zephra::base
