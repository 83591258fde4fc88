// The cases the engine's randomised tests share: which formats meet,
// through which translation, on one surface or two, in which row order.
#pragma once

#include "platform/engine/objects.h"
#include "platform/engine/surface.h"

#include <optional>
#include <vector>

namespace zephra::engine::testing {

enum class Xlate { None, Trivial, TrivialRgb, Table, ToMono, Convert, ConvertRgb, Bitfields };

struct Case {
    const char* Name;
    ULONG SrcFormat;
    ULONG DstFormat;
    Xlate Kind;
    bool SameSurface; // source and target are one bitmap
    bool BottomUp;    // rows stored bottom first (negative lDelta)
};

inline std::optional<ColourXlate> MakeXlate(const Case& c) {
    switch (c.Kind) {
    case Xlate::None:
        return std::nullopt;
    case Xlate::Trivial:
        return ColourXlate::Trivial();
    case Xlate::TrivialRgb:
        return ColourXlate::Trivial(PAL_RGB, PAL_RGB);
    case Xlate::ToMono:
        return ColourXlate::Types(PAL_BGR, PAL_INDEXED, XO_TO_MONO);
    case Xlate::Convert:
        return ColourXlate::Types(PAL_BGR, PAL_BGR);
    case Xlate::ConvertRgb:
        return ColourXlate::Types(PAL_RGB, PAL_BGR);
    case Xlate::Bitfields:
        return ColourXlate::Types(PAL_BITFIELDS, PAL_BGR);
    case Xlate::Table: {
        // A scrambled table, so that a wrong index shows.
        std::vector<ULONG> table(1u << BitsPerPixel(c.SrcFormat));
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<ULONG>((i * 0x9E3779B1u) ^ (i << 3)) & 0xFFFFFF;
        }
        return ColourXlate::Table(std::move(table));
    }
    }
    return std::nullopt;
}

} // namespace zephra::engine::testing
