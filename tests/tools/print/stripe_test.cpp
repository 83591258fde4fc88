// Stripe data in documents: texts the driver takes as stripe data (the
// tilde and the macro form) are told apart from ordinary text by the
// driver's own test, so a job file's macro text becomes track data instead
// of a failed drawing; and track data is checked against the stripe
// standards before printing, as warnings.
#include "tests/tools/print/tool_fixture.h"
#include "tools/zephra/stripe_text.h"

#include <cstring>

namespace zephra::test {
namespace {

using tools::ClassifyText;
using tools::StripeText;

// Tests the sorting of texts into stripe data and drawn text in two ways: by direct calls to
// ClassifyText and CheckTrackData, and by running the tool on job files and reading the printed
// stream back. Settings builds the record the direct calls need, with capture on, and a test then
// changes one field at a time to see its effect. The job file tests write their JSON into the
// test's own root and look at tracks, panels and error text.
PrivateDevmode Settings(const char* start = "${", const char* end = "}$") {
    // The braces zero every field that is not set below.
    PrivateDevmode p{};
    p.ModelFlags = 0x75;
    p.MacroEnable = 1;
    // strcpy copies the closing zero too, so a marker must be shorter than the field that takes
    // it.
    std::strcpy(p.MacroStart, start);
    std::strcpy(p.MacroEnd, end);
    return p;
}

// Each row gives a text and how it must be sorted. The forms differ on a bad track digit: "~4ABC"
// is plain text and is drawn, while "${9XYZ}$" is still stripe data, but for no track. A missing
// end marker does not matter, as "${3XYZ" gives the same result as "${3XYZ}$".
TEST(StripeText, TellsTheTextsTheDriverKeeps) {
    struct Row {
        const char* Name;
        const char* Text;
        StripeText::Kind Form;
        int Track;
        const char* Data;
    } rows[] = {
        {"tilde", "~1ABC", StripeText::Track, 1, "ABC"},
        {"tilde_no_track", "~4ABC", StripeText::Drawn, 0, ""},
        {"tilde_alone", "~", StripeText::Drawn, 0, ""},
        {"tilde_no_data", "~2", StripeText::NoData, 2, ""},
        {"macro", "${3XYZ}$", StripeText::Track, 3, "XYZ"},
        {"macro_unclosed", "${3XYZ", StripeText::Track, 3, "XYZ"},
        {"macro_no_data", "${1}$", StripeText::NoData, 1, ""},
        {"macro_too_short", "${}$", StripeText::Drawn, 0, ""},
        {"macro_start_alone", "${", StripeText::Drawn, 0, ""},
        {"macro_no_track", "${9XYZ}$", StripeText::NoTrack, 0, "XYZ"},
        {"macro_inside_text", "Price ${5} each", StripeText::Drawn, 0, ""},
    };
    const PrivateDevmode p = Settings();
    for (const Row& row : rows) {
        const StripeText t = ClassifyText(p, row.Text);
        EXPECT_EQ(t.Form, row.Form) << row.Name;
        // Track and data are compared only for texts taken as stripe data, so the 0 and "" in the
        // Drawn rows are fillers. For NoTrack they do count: the track is 0 and the data is "XYZ",
        // without the 9.
        if (row.Form != StripeText::Drawn) {
            EXPECT_EQ(t.TrackNumber, row.Track) << row.Name;
            EXPECT_EQ(t.Data, row.Data) << row.Name;
        }
    }
    // The printer's own macro characters; an empty start takes every text.
    EXPECT_EQ(ClassifyText(Settings("<<", ">>"), "<<2123>>").Data, "123");
    // With other markers set, "${" has no special meaning and the text is drawn.
    EXPECT_EQ(ClassifyText(Settings("<<", ">>"), "${2123}$").Form, StripeText::Drawn);
    EXPECT_EQ(ClassifyText(Settings("", "}$"), "HELLO").Form, StripeText::NoTrack);
    // Without the encoder, or with capture off, every text is drawn.
    PrivateDevmode off = Settings();
    // This value differs from the 0x75 in Settings only in bit 0x10; capture itself stays on.
    off.ModelFlags = 0x65;
    EXPECT_EQ(ClassifyText(off, "~1ABC").Form, StripeText::Drawn);
    off = Settings();
    off.MacroEnable = 0;
    EXPECT_EQ(ClassifyText(off, "${1ABC}$").Form, StripeText::Drawn);
}

// CheckTrackData returns a list of warnings, empty when the data is fine. The length limit is
// tested on both sides: 79 characters pass on track 1 and 80 give one warning.
TEST(StripeText, ChecksTracksByTheStripeStandards) {
    EXPECT_TRUE(tools::CheckTrackData(1, "LOVELACE/ADA^0042").empty());
    EXPECT_TRUE(tools::CheckTrackData(2, "00427781=2612").empty());
    EXPECT_TRUE(tools::CheckTrackData(1, std::string(79, 'A')).empty());
    const auto longer = tools::CheckTrackData(1, std::string(80, 'A'));
    ASSERT_EQ(longer.size(), 1u);
    EXPECT_NE(longer[0].find("at most 79 characters"), std::string::npos) << longer[0];
    const auto lower = tools::CheckTrackData(2, "1234abc");
    ASSERT_EQ(lower.size(), 1u);
    // Characters count from 1, so the 'a' after "1234" is character 5. The first bad character is
    // the one named, and "abc" as a whole gives a single warning.
    EXPECT_NE(lower[0].find("character 5 is 'a'"), std::string::npos) << lower[0];
    EXPECT_FALSE(tools::CheckTrackData(1, "Ada").empty());
    EXPECT_EQ(tools::CheckTrackData(3, std::string(108, '1')).size(), 1u);
}

TEST_F(PrintTool, MacroTextOfAJobFileIsTrackDataAndOrdinaryTextIsDrawn) {
    const fs::path dir = root_.Path();
    std::ofstream(dir / "macro.json")
        << R"({"pages": [{"operations": [{"op": "text", "text": "${1ABC}$", "at": [10, 10]}]}]})";
    json report = PrintAndInspect({(dir / "macro.json").string()});
    ASSERT_EQ(report["cards"].size(), 1u);
    const json& side = report["cards"][0]["sides"][0];
    ASSERT_EQ(side["header"]["tracks"].size(), 1u) << side["header"].dump();
    EXPECT_EQ(side["header"]["tracks"][0]["track"], 1);
    EXPECT_EQ(side["header"]["tracks"][0]["data"], "ABC");
    // The macro text is the page's sole operation, so once it is captured nothing is left to draw.
    EXPECT_TRUE(side["panels"].empty());

    std::ofstream(dir / "text.json") << R"({"pages": [{"operations": [
        {"op": "text", "text": "Price ${5} each", "at": [10, 10], "size": 20},
        {"op": "text", "text": "${", "at": [10, 200], "size": 20}]}]})";
    // Assigning to report ends the life of what side refers to, so side must not be used from here
    // on; drawn is taken from the new report.
    report = PrintAndInspect({(dir / "text.json").string()});
    ASSERT_EQ(report["cards"].size(), 1u);
    const json& drawn = report["cards"][0]["sides"][0];
    EXPECT_TRUE(drawn["header"]["tracks"].empty()) << drawn["header"].dump();
    EXPECT_FALSE(drawn["panels"].empty());
}

TEST_F(PrintTool, TrackDataOutsideTheStandardsIsReportedBeforePrinting) {
    const fs::path dir = root_.Path();
    std::ofstream(dir / "tracks.json") << R"({"pages": [{"operations": [
        {"op": "rectangle", "area": [0, 0, 50, 50], "fill": "black"},
        {"op": "track", "track": 2, "data": "1234abc"},
        {"op": "text", "text": "${9XYZ}$", "at": [10, 10]}]}]})";
    const fs::path job = dir / "job.prn";
    const ToolResult r = Zephra({"print", "--output", job.string(), "--track",
                                 "1=" + std::string(80, 'A'), (dir / "tracks.json").string()});
    // Warnings do not stop the print, so the status is still 0.
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Operations count from 1: the rectangle is operation 1, so the track is operation 2 and the
    // macro text operation 3.
    for (const char* warning : {"--track 1: track 1 holds at most 79 characters",
                                "operation 2: track 2 holds only digits",
                                "operation 3: the text \"${9XYZ}$\" is stripe data for no track"}) {
        EXPECT_NE(r.Err.find(warning), std::string::npos) << warning << " in " << r.Err;
    }
    // A stripe text whose data would end the card in the stream is refused,
    // as --track data is.
    std::ofstream(dir / "control.json")
        << R"({"pages": [{"operations": [{"op": "text", "text": "${1AB\u001cC}$", "at": [0, 0]}]}]})";
    const ToolResult refused = Zephra(
        {"print", "--output", (dir / "control.prn").string(), (dir / "control.json").string()});
    EXPECT_NE(refused.Status, 0);
    EXPECT_NE(refused.Err.find("the text is stripe data, and it holds the control character 0x1C"),
              std::string::npos)
        << refused.Err;
    EXPECT_FALSE(fs::exists(dir / "control.prn"));
    // The driver still writes what it was given.
    const json report = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    const json& tracks = report["cards"][0]["sides"][0]["header"]["tracks"];
    // One track comes from --track and one from operation 2; the text for track 9 adds none.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1]["data"], "1234abc");
}

} // namespace
} // namespace zephra::test
