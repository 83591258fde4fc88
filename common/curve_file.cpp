// Reading the colour curve sections of the driver's data file, and the two
// built-in curve sets. See curve_file.h for the line rules.
#include "common/curve_file.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// One line of the image: its text and where the next line starts.
struct Line {
    const char* Text;
    DWORD Length;
    const char* Next; // NULL after the last line
};

// The line starting at p. The character before the LF closes the text, as
// the file has always been read; an embedded NUL closes it too.
Line LineAt(const char* p, const char* end) {
    Line line{p, 0, nullptr};
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* stop = end;
    if (lf != nullptr) {
        const char* at = static_cast<const char*>(lf);
        // For "ab" CR LF the LF is at offset 3, so the text stops at 2 and the CR is left out. An
        // LF at p itself has nothing before it, and the test keeps the stop from falling in front
        // of the line.
        stop = at > p ? at - 1 : p;
        // Next comes from the LF, before the NUL search shortens the text, so a NUL hides the rest
        // of its own line but not the lines after it.
        line.Next = at + 1;
    }
    const void* nul = std::memchr(p, '\0', static_cast<size_t>(stop - p));
    if (nul != nullptr) {
        stop = static_cast<const char*>(nul);
    }
    line.Length = static_cast<DWORD>(stop - p);
    return line;
}

// A case-sensitive substring test anywhere in the line, so a longer word that holds the key
// matches too. An empty key matches every line.
BOOL Contains(const Line& line, const char* key, DWORD keyLength) {
    if (keyLength == 0 || line.Length < keyLength) {
        return keyLength == 0;
    }
    for (DWORD i = 0; i + keyLength <= line.Length; ++i) {
        if (std::memcmp(line.Text + i, key, keyLength) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text after the first '=' of the first line holding the key.
BOOL FindValueText(const char* key, const char* section, DWORD length, const char** text,
                   DWORD* textLength) {
    if (key == nullptr || section == nullptr) {
        return FALSE;
    }
    const DWORD keyLength = static_cast<DWORD>(std::strlen(key));
    const char* end = section + length;
    const char* p = section;
    // p is NULL after a last line without an LF and equals end after one that has it; both end the
    // search.
    while (p != nullptr && p < end) {
        const Line line = LineAt(p, end);
        if (Contains(line, key, keyLength)) {
            // The '=' is looked for from the line's start, not from the key. In "Name=Abc" it is
            // at 4, so the value starts at 5 and has 8 - 5 = 3 characters.
            const void* eq = std::memchr(line.Text, '=', line.Length);
            if (eq == nullptr) {
                return FALSE;
            }
            const char* value = static_cast<const char*>(eq) + 1;
            *text = value;
            *textLength = static_cast<DWORD>(line.Text + line.Length - value);
            return TRUE;
        }
        // The next section's header closes this one; without the stop, a key missing here would be
        // answered from a later section.
        if (line.Length > 0 && line.Text[0] == '[') {
            return FALSE;
        }
        p = line.Next;
    }
    return FALSE;
}

// ParseCurveSection pastes these words into key names, so their spelling must match the file's and
// their order the indices of CurveSet.
const char* const kOrdinals[kCurveLinesPerColour] = {"First", "Second", "Third", "Fourth", "Fifth"};
const char* const kColourWords[kCurveColours] = {"Yellow", "Magenta", "Cyan"};

void ReadKey(const char* key, LONG* field, const char* section, DWORD length) {
    LONG value = 0;
    if (FindCurveKey(key, &value, section, length)) {
        *field = value;
    }
}

} // namespace

// Lines as (NumPoints, M, C); set 1 is written on a scale shifted by 128.
const CurveSet kBuiltinCurveSets[2] = {
    {{
        {4,
         {{13, 2076920, -1378},
          {44, 1000000, 140},
          {39, 564103, 946},
          {32, 1093750, -240},
          {0, 0, 0}}},
        {3, {{19, 1684210, -750}, {45, 866666, 446}, {64, 703125, 760}, {0, 0, 0}, {0, 0, 0}}},
        {3, {{19, 1684210, -750}, {45, 866666, 446}, {64, 703125, 760}, {0, 0, 0}, {0, 0, 0}}},
    }},
    {{
        {5,
         {{26, 1000000, 175},
          {17, 1147000, 137},
          {13, 1080000, 166},
          {21, 814000, 312},
          {51, 666600, 425}}},
        {5,
         {{43, 1059000, 225},
          {26, 863000, 308},
          {25, 784000, 361},
          {17, 618000, 517},
          {17, 441000, 712}}},
        {5,
         {{26, 1000000, 170},
          {26, 1137000, 135},
          {8, 941000, 235},
          {34, 823500, 305},
          {34, 559000, 552}}},
    }},
};

BOOL SetBuiltinCurveSet(DWORD number, CurveSet* set) {
    // The range is tested before 1 is subtracted: DWORD is unsigned, and 0 - 1 would wrap to a
    // huge index.
    if (set == nullptr || number < 1 || number > 2) {
        return FALSE;
    }
    *set = kBuiltinCurveSets[number - 1];
    return TRUE;
}

LONG ReadCurveInteger(const char* text, DWORD length) {
    DWORD i = 0;
    while (i < length && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    LONGLONG value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits past the limit are stepped over without being added. The largest value still
        // multiplied is 2147483648, giving at most 21474836489, so the 64-bit sum cannot overflow
        // however many digits there are.
        if (value <= static_cast<LONGLONG>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    // The limit of INT_MAX + 1 lets "-2147483648" be built exactly before its sign is applied; the
    // same digits without a sign come down to INT_MAX below.
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<LONG>(value);
}

BOOL FindCurveSection(DWORD n, const char** cursor, DWORD* remaining) {
    if (n < kFirstCurveSection || n > kLastCurveSection || cursor == nullptr ||
        *cursor == nullptr || remaining == nullptr) {
        return FALSE;
    }
    char header[16];
    // The longest header, "[Curve99998]", takes 12 characters and a terminator, so 16 bytes hold
    // any number that passed the range test.
    const int headerLength = std::snprintf(header, sizeof header, "[Curve%u]", n);
    const char* end = *cursor + *remaining;
    const char* p = *cursor;
    while (p != nullptr && p < end) {
        const Line line = LineAt(p, end);
        // The whole line must equal the header. "[Curve12]" has 9 characters against the 8 of
        // "[Curve1]", and a trailing space also prevents a match.
        if (line.Length == static_cast<DWORD>(headerLength) &&
            std::memcmp(line.Text, header, line.Length) == 0) {
            // A header on an unterminated last line leaves the cursor at the end with 0 bytes
            // remaining, and key searches there find nothing.
            const char* after = line.Next != nullptr ? line.Next : end;
            *cursor = after;
            *remaining = static_cast<DWORD>(end - after);
            return TRUE;
        }
        p = line.Next;
    }
    return FALSE;
}

// A key whose value is empty or not a number still counts as found and gives 0, so ReadKey then
// overwrites its field with 0.
BOOL FindCurveKey(const char* key, LONG* value, const char* section, DWORD length) {
    const char* text = nullptr;
    DWORD textLength = 0;
    if (value == nullptr || !FindValueText(key, section, length, &text, &textLength)) {
        return FALSE;
    }
    *value = ReadCurveInteger(text, textLength);
    return TRUE;
}

BOOL FindCurveText(const char* key, const char** text, DWORD* textLength, const char* section,
                   DWORD length) {
    if (text == nullptr || textLength == nullptr) {
        return FALSE;
    }
    return FindValueText(key, section, length, text, textLength);
}

BOOL ParseCurveSection(DWORD n, const char* image, DWORD size, CurveSet* set) {
    if (image == nullptr || set == nullptr) {
        return FALSE;
    }
    // The search moves these local copies. The length it leaves runs to the end of the image, not
    // of the section; the '[' test in FindValueText supplies that end.
    const char* section = image;
    DWORD length = size;
    if (!FindCurveSection(n, &section, &length)) {
        return FALSE;
    }
    // Every key is looked up from the section start, in the file's order:
    // a colour's count, then its lines first to fifth.
    char key[40];
    // Builds keys such as "NumberOfYellowLines" and "FirstYellowM". All five lines are read
    // whatever the count says, and the longest key, "SecondMagentaNumPoints", has 22 characters.
    for (int c = 0; c < kCurveColours; ++c) {
        CurveColour& colour = set->Colour[c];
        std::snprintf(key, sizeof key, "NumberOf%sLines", kColourWords[c]);
        ReadKey(key, &colour.Count, section, length);
        for (int l = 0; l < kCurveLinesPerColour; ++l) {
            CurveLine& line = colour.Lines[l];
            std::snprintf(key, sizeof key, "%s%sNumPoints", kOrdinals[l], kColourWords[c]);
            ReadKey(key, &line.NumPoints, section, length);
            std::snprintf(key, sizeof key, "%s%sM", kOrdinals[l], kColourWords[c]);
            ReadKey(key, &line.M, section, length);
            std::snprintf(key, sizeof key, "%s%sC", kOrdinals[l], kColourWords[c]);
            ReadKey(key, &line.C, section, length);
        }
    }
    return TRUE;
}

DWORD CountFileCurves(const char* image, DWORD size) {
    if (image == nullptr) {
        return 0;
    }
    DWORD count = 0;
    for (DWORD n = kFirstFileCurve; n <= kLastCurveSection; ++n) {
        // Each search begins again at the image's start, so the sections may lie in any order. The
        // first missing number ends the count: 3, 4 and 6 give 2.
        const char* cursor = image;
        DWORD remaining = size;
        if (!FindCurveSection(n, &cursor, &remaining)) {
            break;
        }
        ++count;
    }
    return count;
}

BOOL FindCurveName(DWORD n, const char* image, DWORD size, const char** text, DWORD* length) {
    if (image == nullptr) {
        return FALSE;
    }
    const char* section = image;
    DWORD remaining = size;
    if (!FindCurveSection(n, &section, &remaining)) {
        return FALSE;
    }
    // The text points into the image, so it can be used only while the image is held.
    return FindCurveText("Name", text, length, section, remaining);
}
