// Text shaping and glyph rasterising for the drawing front (see text.h).
#include "platform/engine/front/text.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <map>
#include <mutex>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

namespace zephra::front {

namespace {

// Faces stay open for the life of the process: a page draws the same few
// fonts many times.
struct FontCache {
    std::mutex Mutex;
    FT_Library Library = nullptr;
    std::map<std::string, FT_Face> Faces; // by family
    bool UsedFontconfig = false;
    // Everything is given back at exit, so that leak checkers see none.
    ~FontCache() {
        for (auto& f : Faces) {
            FT_Done_Face(f.second);
        }
        if (Library) {
            FT_Done_FreeType(Library);
        }
        if (UsedFontconfig) {
            FcFini();
        }
    }
};
FontCache& Fonts() {
    static FontCache cache;
    return cache;
}

FT_Face FindFace(const std::string& family, std::string* error) {
    FontCache& c = Fonts();
    auto it = c.Faces.find(family);
    if (it != c.Faces.end()) {
        return it->second;
    }
    if (c.Library == nullptr && FT_Init_FreeType(&c.Library) != 0) {
        *error = "FreeType cannot start";
        return nullptr;
    }
    c.UsedFontconfig = true;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pat == nullptr) {
        *error = "bad font name: " + family;
        return nullptr;
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    FcChar8* file = nullptr;
    int index = 0;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match) {
            FcPatternDestroy(match);
        }
        *error = "no font for " + family;
        return nullptr;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    const FT_Error fe = FT_New_Face(c.Library, reinterpret_cast<const char*>(file), index, &face);
    FcPatternDestroy(match);
    if (fe != 0) {
        *error = "cannot open the font of " + family;
        return nullptr;
    }
    c.Faces[family] = face;
    return face;
}

} // namespace

std::string DrawnFamily(const std::string& family) {
    std::string error;
    const FT_Face face = FindFace(family, &error);
    return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}

namespace {

bool HasInk(const FT_Bitmap& bm) {
    const size_t stride = (bm.width + 7) / 8;
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (size_t i = 0; i < stride; ++i) {
            if (row[i] != 0) {
                return true;
            }
        }
    }
    return false;
}

// Rasterises one glyph into a new GLYPHBITS at the end of store; its index,
// or -1 when the glyph has no ink (a space: FreeType gives it a 1 x 1
// image) or cannot be rendered.
int MakeGlyph(FT_Face face, hb_codepoint_t glyph, std::vector<std::vector<uint64_t>>* store) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
        face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO || face->glyph->bitmap.width == 0 ||
        face->glyph->bitmap.rows == 0) {
        return -1;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (!HasInk(bm)) {
        return -1;
    }
    const size_t stride = (bm.width + 7) / 8;
    const size_t bytes = offsetof(GLYPHBITS, aj) + stride * bm.rows;
    store->emplace_back((bytes + 7) / 8, 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(store->back().data());
    gb->ptlOrigin = POINTL{face->glyph->bitmap_left, -face->glyph->bitmap_top};
    gb->sizlBitmap = SIZEL{static_cast<LONG>(bm.width), static_cast<LONG>(bm.rows)};
    for (unsigned r = 0; r < bm.rows; ++r) {
        std::memcpy(gb->aj + r * stride, bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, stride);
    }
    return static_cast<int>(store->size() - 1);
}

} // namespace

bool ShapeText(LONG x, LONG y, const std::string& utf8, const std::string& family, double pixelSize,
               TextRun* run, std::string* error, const RECTL* visible) {
    // Checked on the UTF-8 bytes first, so that a huge text is not even
    // converted.
    if (utf8.size() > 4 * kMaxTextChars) {
        *error = "a text of " + std::to_string(utf8.size()) + " bytes is longer than the " +
                 std::to_string(kMaxTextChars) + " characters a text may have";
        return false;
    }
    run->Chars = base::ToUtf16(utf8);
    std::u16string& chars = run->Chars;
    if (chars.size() > kMaxTextChars) {
        *error = "a text of " + std::to_string(chars.size()) + " characters is longer than the " +
                 std::to_string(kMaxTextChars) + " a text may have";
        return false;
    }
    if (chars.empty() || !(pixelSize > 0) || pixelSize > 4096) {
        *error = "no text, or a size out of range";
        return false;
    }
    std::lock_guard<std::mutex> lock(Fonts().Mutex);
    FT_Face face = FindFace(family, error);
    if (face == nullptr) {
        return false;
    }
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_TARGET_MONO);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(chars.data()),
                        static_cast<int>(chars.size()), 0, static_cast<int>(chars.size()));
    hb_buffer_guess_segment_properties(buf);
    // One glyph per character where the font allows it: the string object
    // pairs each character with its glyph.
    hb_feature_t features[2];
    hb_feature_from_string("-liga", -1, &features[0]);
    hb_feature_from_string("-clig", -1, &features[1]);
    hb_shape(font, buf, features, 2);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);

    const size_t n = chars.size();
    std::vector<GLYPHPOS>& gp = run->Pos;
    std::vector<GLYPHDEF>& defs = run->Defs;
    std::vector<std::vector<uint64_t>>& store = run->Store;
    gp.assign(n, GLYPHPOS{});
    defs.clear();
    store.clear();
    std::vector<bool> placed(n, false);
    // Per character the index of its glyph image in store, -1 for none;
    // per glyph index the image made for it (-1: it has none).
    std::vector<int> slotOf(n, -1);
    std::map<hb_codepoint_t, int> made;
    const LONG ascent =
        static_cast<LONG>(std::lround(static_cast<double>(face->size->metrics.ascender) / 64.0));
    const LONG descent =
        static_cast<LONG>(std::lround(static_cast<double>(-face->size->metrics.descender) / 64.0));
    const LONG em = static_cast<LONG>(std::lround(pixelSize)) + 1;
    const LONG baseline = y + ascent;
    RECTL box{x, y, x, y};
    bool any = false;
    int64_t pen = static_cast<int64_t>(x) * 64;
    ULONG cxMax = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t c = info[i].cluster;
        const int64_t gx = pen + pos[i].x_offset;
        const LONG gy = baseline - static_cast<LONG>(std::lround(pos[i].y_offset / 64.0));
        pen += pos[i].x_advance;
        cxMax = std::max<ULONG>(cxMax, static_cast<ULONG>(std::abs(pos[i].x_advance) / 64));
        if (c >= n || placed[c]) {
            continue; // a further glyph of one character is not carried
        }
        placed[c] = true;
        gp[c].hg = info[i].codepoint;
        gp[c].ptl = POINTL{static_cast<LONG>((gx + 32) >> 6), gy};
        // A glyph's image lies within about an em of its origin; one whose
        // cell misses the visible area is never drawn, so never made.
        if (visible != nullptr &&
            (gp[c].ptl.x + 2 * em <= visible->left || gp[c].ptl.x - 2 * em >= visible->right ||
             gy + descent + em <= visible->top || gy - ascent - em >= visible->bottom)) {
            continue;
        }
        auto found = made.find(info[i].codepoint);
        if (found == made.end()) {
            found =
                made.emplace(info[i].codepoint, MakeGlyph(face, info[i].codepoint, &store)).first;
        }
        if (found->second < 0) {
            continue;
        }
        slotOf[c] = found->second;
        const auto* gb = reinterpret_cast<const GLYPHBITS*>(store[found->second].data());
        const RECTL g{gp[c].ptl.x + gb->ptlOrigin.x, gp[c].ptl.y + gb->ptlOrigin.y,
                      gp[c].ptl.x + gb->ptlOrigin.x + gb->sizlBitmap.cx,
                      gp[c].ptl.y + gb->ptlOrigin.y + gb->sizlBitmap.cy};
        box = any ? RECTL{std::min(box.left, g.left), std::min(box.top, g.top),
                          std::max(box.right, g.right), std::max(box.bottom, g.bottom)}
                  : g;
        any = true;
    }
    // The definitions are made once store no longer grows: they point into it.
    defs.resize(store.size());
    for (size_t k = 0; k < store.size(); ++k) {
        defs[k].pgb = reinterpret_cast<GLYPHBITS*>(store[k].data());
    }
    for (size_t c = 0; c < n; ++c) {
        if (slotOf[c] >= 0) {
            gp[c].pgdf = &defs[static_cast<size_t>(slotOf[c])];
        }
    }
    // Characters without a glyph of their own sit at the pen where they are.
    for (size_t c = 0; c < n; ++c) {
        if (!placed[c]) {
            gp[c].ptl = POINTL{static_cast<LONG>((pen + 32) >> 6), baseline};
        }
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);

    run->Baseline = baseline;
    run->Box = box;
    run->Advance = static_cast<LONG>((pen + 32) >> 6) - x;
    STROBJ& str = run->Str;
    str = STROBJ{};
    str.cGlyphs = static_cast<ULONG>(n);
    str.rclBkGround = box;
    str.pgp = gp.data();
    str.pwszOrg = chars.data();
    FONTOBJ& fo = run->Font;
    fo = FONTOBJ{};
    fo.iUniq = 1;
    fo.iFace = 1;
    fo.cxMax = cxMax;
    fo.sizLogResPpi = SIZE{96, 96};
    fo.ulStyleSize = static_cast<ULONG>(std::lround(pixelSize));
    return true;
}

bool FaceMetrics(const std::string& family, double pixelSize, LONG* ascent, LONG* descent,
                 std::string* error) {
    if (!(pixelSize > 0) || pixelSize > 4096) {
        *error = "a size out of range";
        return false;
    }
    std::lock_guard<std::mutex> lock(Fonts().Mutex);
    FT_Face face = FindFace(family, error);
    if (face == nullptr) {
        return false;
    }
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72);
    *ascent =
        static_cast<LONG>(std::lround(static_cast<double>(face->size->metrics.ascender) / 64.0));
    *descent = static_cast<LONG>(
        std::lround(std::abs(static_cast<double>(face->size->metrics.descender)) / 64.0));
    return true;
}

} // namespace zephra::front
