// Text for the drawing front: a line of text shaped with HarfBuzz on a
// FreeType face that fontconfig finds for a family name, rasterised as
// 1-bit glyph images at device resolution, and packed as the string and
// font objects a DrvTextOut hook receives.
//
// The string object pairs each UTF-16 character with one glyph position
// (pwszOrg, cGlyphs = the number of characters), as drivers that read the
// characters expect; ligatures are turned off so that fonts keep one glyph
// per character. A character without a glyph image of its own (a space, or
// the second half of a surrogate pair) has no GLYPHDEF.
#pragma once

#include "win_ddi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zephra::front {

// The longest text shaped at once, in UTF-16 characters.
inline constexpr size_t kMaxTextChars = 4096;

struct TextRun {
    std::u16string Chars;
    std::vector<GLYPHPOS> Pos;
    std::vector<GLYPHDEF> Defs;               // one per distinct glyph image
    std::vector<std::vector<uint64_t>> Store; // the GLYPHBITS of each distinct glyph
    STROBJ Str{};
    FONTOBJ Font{};
    LONG Baseline = 0; // the row of the baseline
    LONG Advance = 0;  // the pen's travel in pixels
    RECTL Box{};       // the union of the glyph images

    TextRun() = default;
    TextRun(const TextRun&) = delete; // the objects point into the vectors
    TextRun& operator=(const TextRun&) = delete;
};

// Shapes utf8 in the family at pixelSize pixels per em; (x, y) is the left
// end of the line's top, the baseline lies the font's ascender below it.
// False and a message when the text is empty or longer than kMaxTextChars,
// the size out of range or no font is found. Each distinct glyph is
// rasterised once, and with visible given only glyphs whose cell meets it
// get an image: the cost follows what is drawn, not the text's length.
bool ShapeText(LONG x, LONG y, const std::string& utf8, const std::string& family, double pixelSize,
               TextRun* run, std::string* error, const RECTL* visible = nullptr);

// The face's ascender and descender (both positive, in whole pixels) at
// pixelSize pixels per em; false and a message when no font is found.
bool FaceMetrics(const std::string& family, double pixelSize, LONG* ascent, LONG* descent,
                 std::string* error);
// The family of the face that text of this family is drawn in: fontconfig
// gives the nearest installed font for a name it does not have. Empty when
// there is no font at all.
std::string DrawnFamily(const std::string& family);

} // namespace zephra::front
