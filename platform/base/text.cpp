/*
 * Converts between UTF-16, UTF-8 and Windows-1252 one character at a time. No conversion reports
 * failure: an unpaired surrogate or a broken UTF-8 sequence turns into U+FFFD, and a character
 * outside the code page into '?'. The two directions of the code page share one table for 0x80 to
 * 0x9F; other bytes equal their code points.
 */
#include "platform/base/text.h"

namespace zephra::base {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned positions.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

// The text must not be null; WideView checks for that before calling.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

char16_t AnsiToWide(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) {
        // Unassigned positions map to themselves, as the platform does.
        return kHigh[c - 0x80] ? kHigh[c - 0x80] : static_cast<char16_t>(c);
    }
    return static_cast<char16_t>(c);
}

uint8_t WideToAnsi(char16_t c, bool* lossy) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
        return static_cast<uint8_t>(c);
    }
    // A linear search of the table: U+20AC sits at index 0 and gives 0x80. A zero entry matches
    // only its own position, so U+0081 gives 0x81 and round-trips with AnsiToWide.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c || (kHigh[i] == 0 && c == 0x80 + i)) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    // Set but never cleared here, so one flag can gather the result of a whole string if the
    // caller starts it at false.
    if (lossy) {
        *lossy = true;
    }
    return '?';
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        // This default stands for a byte that cannot begin a sequence, such as a stray
        // continuation byte; it uses up one byte.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                cp = 0xFFFD;
                len = 1;
            } else {
                // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
                // 4. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
                cp = b & (0x3F >> (len - 1));
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    const auto c = static_cast<uint8_t>(s[i + k]);
                    ok = ok && (c & 0xC0) == 0x80;
                    cp = (cp << 6) | (c & 0x3F);
                }
                if (!ok) {
                    cp = 0xFFFD;
                    // Only the lead byte is consumed, so decoding resumes at the very next byte
                    // and valid text after a broken sequence is kept.
                    len = 1;
                }
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Beyond 16 bits the value is split into a surrogate pair, the reverse of the joining
            // in ToUtf8.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

} // namespace zephra::base
