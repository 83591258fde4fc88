// The texts of magnetic stripe data as an application draws them: through
// the drawing front, on the installed rendering module, on a started page.
// Captured text is kept per track and not drawn (both page bitmaps stay
// white); other text is drawn.
#include "tests/render/core/hooks/front_page.h"

#include <array>
#include <string>
#include <vector>

namespace zephra::test {
namespace {

// The defaults describe a card with capture on, so a case with {} uses "${" and "}$". Initialisers
// are positional: {1, false} changes only the encoder and keeps both macro strings.
struct MacroSettings {
    DWORD macroEnable = 1;
    bool encoder = true;
    const char* start = "${";
    const char* end = "}$";
};

// What each track must hold; NULL: nothing.
using Tracks = std::array<const char*, 3>;

// An empty tracks initialiser gives three null pointers, so {} means that no track may hold data.
// One flag covers the whole card: a case that draws a text and then captures another would fit
// neither value of drawn, because the ink of the first would remain.
struct CaptureCase {
    const char* name;
    std::vector<std::string> texts; // drawn in this order on one card
    MacroSettings settings;
    bool drawn; // the last text is drawn (else captured)
    Tracks tracks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CaptureCase& c, std::ostream* os) {
    *os << c.name;
}

// Being captured and being stored are separate outcomes. "~2" and "${9XYZ}$" are kept off the page
// but leave no track data, while "~4ABC" counts as ordinary text and is drawn. In "${3XYZ}$" the
// digit behind the start string picks the track, and "XYZ" is stored at index 2.
const std::vector<CaptureCase>& CaptureCases() {
    static const std::vector<CaptureCase> cases = {
        {"tilde_track_1", {"~1ABC"}, {}, false, {"ABC", nullptr, nullptr}},
        {"tilde_track_4_is_text", {"~4ABC"}, {}, true, {}},
        {"tilde_alone_is_text", {"~"}, {}, true, {}},
        {"tilde_without_data", {"~2"}, {}, false, {}},
        {"macro_track_3", {"${3XYZ}$"}, {}, false, {nullptr, nullptr, "XYZ"}},
        {"macro_without_end", {"${3XYZ"}, {}, false, {nullptr, nullptr, "XYZ"}},
        {"macro_without_data", {"${1}$"}, {}, false, {}},
        {"macro_too_short_is_text", {"${}$"}, {}, true, {}},
        {"macro_track_9", {"${9XYZ}$"}, {}, false, {}},
        {"empty_start_takes_every_text", {"ABCDE"}, {1, true, "", "}$"}, false, {}},
        {"no_encoder_tilde_is_text", {"~1ABC"}, {1, false}, true, {}},
        {"no_encoder_macro_is_text", {"${1ABC}$"}, {1, false}, true, {}},
        {"capture_off_tilde_is_text", {"~1ABC"}, {0, true}, true, {}},
        {"capture_off_macro_is_text", {"${1ABC}$"}, {0, true}, true, {}},
        {"later_text_replaces_track", {"~1AAA", "~1BBB"}, {}, false, {"BBB", nullptr, nullptr}},
        {"three_tracks", {"~1AAA", "${2BBB}$", "~3CCC"}, {}, false, {"AAA", "BBB", "CCC"}},
        {"ordinary_text", {"Jane Doe"}, {}, true, {}},
        {"other_macro_characters",
         {"<<2DATA>>"},
         {1, true, "<<", ">>"},
         false,
         {nullptr, "DATA", nullptr}},
        {"nine_character_start",
         {"ABCDEFGHI1DATA"},
         {1, true, "ABCDEFGHI", ""},
         false,
         {"DATA", nullptr, nullptr}},
    };
    return cases;
}

class CaptureTable : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureTable, KeepsTrackDataInsteadOfDrawingIt) {
    const CaptureCase& c = GetParam();
    FrontPage page;
    ASSERT_TRUE(page.Started());
    CardPdev* pdev = page.Pdev();
    PrivateDevmode* p = Settings(pdev);
    p->MacroEnable = c.settings.macroEnable;
    // Only the encoder bit is changed; the other model flags keep the values of the started page.
    p->ModelFlags = static_cast<BYTE>(c.settings.encoder ? (p->ModelFlags | kModelEncoder)
                                                         : (p->ModelFlags & ~kModelEncoder));
    // The copies below bring no terminator, so the zeroed rest of the field ends the string and
    // nothing of a longer default remains behind it. They take their length from the text and not
    // from the field, so a case's macro strings must fit the fields.
    std::memset(p->MacroStart, 0, sizeof p->MacroStart);
    std::memset(p->MacroEnd, 0, sizeof p->MacroEnd);
    std::memcpy(p->MacroStart, c.settings.start, std::strlen(c.settings.start));
    std::memcpy(p->MacroEnd, c.settings.end, std::strlen(c.settings.end));

    bool result = false;
    // Each pass overwrites result, so only the last text's return value is checked, while the page
    // and the tracks show the effect of all of them.
    for (const std::string& text : c.texts) {
        // Red, so that drawn text is ink on the colour page and never resin.
        result = page.Dc().Text(60, 80, text, "DejaVu Sans", 40, 0xFF0000);
    }
    EXPECT_EQ(result, c.drawn) << c.name << ": the front's result, got " << result << ", expected "
                               << c.drawn;
    // The return value alone would not show a text that was captured and drawn as well, so the ink
    // is checked separately.
    EXPECT_EQ(AllWhite(page.Dc().Surface()), !c.drawn)
        << c.name << ": ColourSurface " << (c.drawn ? "has no ink" : "is not white");
    EXPECT_TRUE(AllWhite(pdev->BlackSurfObj)) << c.name << ": BlackSurface is not white";

    for (int t = 0; t < 3; ++t) {
        const char* got = pdev->TrackData[t];
        // Nothing stored means a null pointer; an empty string would fail here.
        if (c.tracks[t] != nullptr) {
            EXPECT_STREQ(got, c.tracks[t]) << c.name << ": track " << t + 1;
        } else {
            EXPECT_EQ(got, nullptr) << c.name << ": track " << t + 1 << " holds \""
                                    << (got ? got : "") << "\", expected nothing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CaptureTable, ::testing::ValuesIn(CaptureCases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& row) {
                             // GoogleTest builds the test name from this, so case names must be
                             // unique and use only letters, digits and underscores.
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace zephra::test
