// Encoding text capture: recognises magnetic stripe data in drawn text and
// keeps it per track in the device record until the card has been sent.
// The macro characters are printer settings and may hold any bytes, so they
// are read only within their fields.
#include "render/core/capture.h"
#include "render/device/pool.h"

#include <climits>
#include <cstring>

namespace {

// MacroStart and MacroEnd hold at most 9 characters before their
// terminator; a field without one is taken as its first 9.
constexpr size_t kMacroCharacters = 9;

// The longest text a call can offer: its characters are converted as
// cGlyphs × 2 bytes of UTF-16, and the buffer holds one byte more.
constexpr ULONG kMaxOfferedCharacters = 0x7FFFFFFE;

size_t BoundedLength(const char* field, size_t most) {
    size_t n = 0;
    while (n < most && field[n] != 0) {
        ++n;
    }
    return n;
}

bool BeginsWith(const char* text, const char* prefix, size_t length) {
    // The text's terminator differs from every prefix character, so a short
    // text stops the comparison before its end.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

BOOL StoreTrackBytes(CardPdev* pdev, int track, const char* data, size_t length) {
    if (pdev == nullptr || data == nullptr || length == 0 || track < 0 || track > 2 ||
        length >= ULONG_MAX) {
        return FALSE;
    }
    // A later string for a track replaces the earlier one.
    PoolFree(pdev->TrackData[track]);
    auto* copy = static_cast<char*>(PoolAlloc(static_cast<ULONG>(length + 1)));
    pdev->TrackData[track] = copy;
    if (copy == nullptr) {
        return FALSE;
    }
    std::memcpy(copy, data, length);
    copy[length] = 0;
    return TRUE;
}

} // namespace

BOOL IsMacro(CardPdev* pdev, const char* text) {
    if (pdev == nullptr || text == nullptr || pdev->Devmode == nullptr) {
        return FALSE;
    }
    const PrivateDevmode* settings = Settings(pdev);
    if (settings->MacroEnable == 0) {
        return FALSE;
    }
    const bool encoder = (settings->ModelFlags & kModelEncoder) != 0;
    const size_t startLength = BoundedLength(settings->MacroStart, kMacroCharacters);
    const size_t endLength = BoundedLength(settings->MacroEnd, kMacroCharacters);

    if (encoder && BeginsWith(text, settings->MacroStart, startLength)) {
        const size_t length = std::strlen(text);
        // Too short to hold a digit after the start and the end: ordinary
        // text that happens to begin like a macro.
        if (length <= startLength + endLength) {
            return FALSE;
        }
        size_t end = length;
        if (std::memcmp(text + length - endLength, settings->MacroEnd, endLength) == 0) {
            end -= endLength;
        }
        const int track = text[startLength] - '1';
        // Taken as encoding data even when the track is unknown or the data
        // empty: the text was meant for the stripe, not for the card.
        StoreTrackBytes(pdev, track, text + startLength + 1, end - startLength - 1);
        return TRUE;
    }
    if (encoder && text[0] == '~' && text[1] >= '1' && text[1] <= '3') {
        StoreTrack(pdev, text[1] - '1', text + 2);
        return TRUE;
    }
    return FALSE;
}

BOOL StoreTrack(CardPdev* pdev, int track, const char* data) {
    if (data == nullptr) {
        return FALSE;
    }
    return StoreTrackBytes(pdev, track, data, std::strlen(data));
}

BOOL AnyTrackDataPresent(const CardPdev* pdev) {
    if (pdev == nullptr) {
        return FALSE;
    }
    return pdev->TrackData[0] != nullptr || pdev->TrackData[1] != nullptr ||
           pdev->TrackData[2] != nullptr;
}

void DiscardTrackData(CardPdev* pdev) {
    if (pdev == nullptr) {
        return;
    }
    for (char*& track : pdev->TrackData) {
        PoolFree(track);
    }
}

BOOL OfferText(CardPdev* pdev, STROBJ* pstro) {
    if (pdev == nullptr || pstro == nullptr || pstro->pwszOrg == nullptr ||
        pstro->cGlyphs > kMaxOfferedCharacters) {
        return FALSE;
    }
    const ULONG count = pstro->cGlyphs;
    auto* text = static_cast<char*>(PoolAlloc(count + 1));
    if (text == nullptr) {
        return FALSE;
    }
    ULONG converted = 0;
    EngUnicodeToMultiByteN(text, count, &converted, pstro->pwszOrg, count * 2);
    text[count] = 0;
    const BOOL captured = IsMacro(pdev, text);
    PoolFree(text);
    return captured;
}
