// The tool's words for settings: every field --set takes is listed with
// its meaning and values, names match in any case and a typo gets a
// suggestion, the plain options choose the same device mode (so the same
// bytes) as the fields they stand for, and every setting the driver will
// replace, limit or not act on is reported before printing.
#include "tests/tools/print/tool_fixture.h"

#include <set>

namespace zephra::test {
namespace {

// The field names of a settings listing: the lines that start a field.
std::vector<std::string> ListedFields(const std::string& text, const char* until) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line;
    // Searching backwards from position 0 can match only at the start of the line, so this stops
    // at the first line that begins with the given text, or at the end of the input.
    while (std::getline(in, line) && line.rfind(until, 0) != 0) {
        // Indented lines carry a field's meaning and values, not a name.
        if (!line.empty() && line[0] != ' ') {
            // Cuts at the first space or equals sign, so both "dmCopies = 7" and "dmCopies
            // (default ..." give dmCopies.
            names.push_back(line.substr(0, line.find_first_of(" =")));
        }
    }
    return names;
}

TEST_F(PrintTool, SettingsListCoversEveryFieldSetTakes) {
    const ToolResult list = Zephra({"settings", "--list"});
    ASSERT_EQ(list.Status, 0) << list.Err;
    const std::vector<std::string> listed = ListedFields(list.Out, "The plain options");
    const ToolResult show = Zephra({"settings", "--show"});
    ASSERT_EQ(show.Status, 0) << show.Err;
    // No listing line is expected to begin with the byte 0x01, so all of the --show output is
    // read. The comparison covers order as well as names.
    EXPECT_EQ(listed, ListedFields(show.Out, "\x01"));
    // Two empty lists would compare equal above; this makes sure that fields were really found.
    ASSERT_GT(listed.size(), 150u);
    // Each with a meaning and its values.
    const std::string text = "\n" + list.Out;
    for (const std::string& name : listed) {
        // The newline put in front of the text lets the first field match too, and ties each name
        // to the start of a line so that it is not found inside a longer one.
        const size_t at = text.find("\n" + name + " (default ");
        ASSERT_NE(at, std::string::npos) << name;
        const size_t next = text.find('\n', at + 1);
        // Five characters from the end of the heading line: the newline and the four spaces that
        // begin an indented line.
        EXPECT_EQ(text.compare(next, 5, "\n    "), 0) << name << " has no meaning";
        EXPECT_NE(text.find("\n    values: ", next), std::string::npos) << name;
    }
    // And --set takes every one of them, at its listed default.
    std::vector<std::string> args = {"settings", "--no-merge"};
    std::istringstream in(show.Out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        // Skips the three characters of " = ".
        std::string value = line.substr(eq + 3);
        // Shown strings are quoted but --set is given the bare text, so "White Border" loses its
        // quotes. The size check keeps size() - 2 from wrapping round on a lone quote.
        if (value.size() >= 2 && value.front() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        args.insert(args.end(), {"--set", line.substr(0, eq) + "=" + value});
    }
    const ToolResult all = Zephra(args);
    EXPECT_EQ(all.Status, 0) << all.Err;
    // A full round trip: setting every field to the value shown must print the same listing again.
    EXPECT_EQ(all.Out, show.Out);
    // The plain options are listed with the fields they set.
    EXPECT_NE(list.Out.find("--colour FORMAT[,BACK]"), std::string::npos);
    EXPECT_NE(list.Out.find("kr: ColourFormat[#]=4"), std::string::npos);
}

TEST_F(PrintTool, FieldNamesMatchInAnyCaseAndTyposGetSuggestions) {
    ToolResult r = Zephra({"settings", "--set", "colourformat[0]=1", "--set", "DMCOPIES=7"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Typed as colourformat[0], printed in the field's own spelling.
    EXPECT_NE(r.Out.find("ColourFormat[0] = 1\n"), std::string::npos);
    EXPECT_NE(r.Out.find("dmCopies = 7\n"), std::string::npos);
    struct Row {
        // Suggested is the piece of the message to look for. The index typed in Colorformat[1] is
        // kept, a member named alone gets its full path, and an array without an index gets [0].
        const char* Name;
        const char* Typed;
        const char* Suggested;
    } rows[] = {
        {"misspelt", "Colorformat[1]=1", "did you mean \"ColourFormat[1]\""},
        {"member_alone", "OvercoatArea=9", "\"OvercoatOptions[0].OvercoatArea\""},
        {"no_index", "Intensity=5", "\"Intensity[0]\""},
    };
    for (const Row& row : rows) {
        r = Zephra({"print", "--set", row.Typed, Example("front.png").string()});
        EXPECT_NE(r.Status, 0) << row.Name;
        EXPECT_NE(r.Err.find(row.Suggested), std::string::npos) << row.Name << ": " << r.Err;
    }
    r = Zephra({"--version"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("zephra"), std::string::npos);
}

TEST_F(PrintTool, PlainOptionsChooseTheDeviceModeTheirFieldsDo) {
    const fs::path plain = root_.Path() / "plain.prn";
    const fs::path fields = root_.Path() / "fields.prn";
    // Plain and Fields are two ways to ask for the same thing. One option may stand for several
    // fields: --resin text sets one of the four resin flags and clears the other three, --portrait
    // sets three orientation fields, and --intensity 10,-20,30 fills indexes 0, 1 and 2 in that
    // order.
    struct Row {
        const char* Name;
        std::vector<std::string> Plain;
        std::vector<std::string> Fields;
    } rows[] = {
        {"colour", {"--colour", "ymc"}, {"ColourFormat[0]=1"}},
        {"resin_text",
         {"--resin", "text"},
         {"BlackOptions[0].ResinNever=0", "BlackOptions[0].ResinAlways=0",
          "BlackOptions[0].ResinTextOnly=1", "BlackOptions[0].ResinExceptPicture=0"}},
        {"overcoat_off",
         {"--overcoat", "off"},
         {"OvercoatOptions[0].OvercoatArea=2", "OvercoatOptions[0].SecureOvercoat=0"}},
        {"portrait_copies",
         {"--portrait", "--copies", "3"},
         {"dmOrientation=1", "UiOrientation=1", "OvercoatOptions[0].SecureOrientation=1",
          "dmCopies=3"}},
        {"intensity_gamma",
         {"--intensity", "10,-20,30", "--gamma", "2"},
         {"Intensity[0]=10", "Intensity[1]=-20", "Intensity[2]=30", "GammaCurve=2"}},
        {"form", {"--form", "white-border"}, {"dmPaperSize=542", "dmFormName=White Border"}},
    };
    // Both command lines print the same picture and differ only in how the settings are given,
    // apart from the output path, so differing bytes come from the settings.
    for (const Row& row : rows) {
        std::vector<std::string> a = {"print", "--output", plain.string()};
        a.insert(a.end(), row.Plain.begin(), row.Plain.end());
        a.push_back(Example("front.png").string());
        std::vector<std::string> b = {"print", "--output", fields.string()};
        for (const std::string& f : row.Fields) {
            b.insert(b.end(), {"--set", f});
        }
        b.push_back(Example("front.png").string());
        const ToolResult ra = Zephra(a);
        const ToolResult rb = Zephra(b);
        // Stops at a failed run, because the output paths are reused and a file from the row
        // before could otherwise be compared.
        ASSERT_EQ(ra.Status, 0) << row.Name << ": " << ra.Err;
        ASSERT_EQ(rb.Status, 0) << row.Name << ": " << rb.Err;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole printer streams.
        EXPECT_TRUE(ReadAll(plain) == ReadAll(fields)) << row.Name;
    }
    // And they choose what they say.
    const json report = PrintAndInspect(
        {"--copies", "3", "--overcoat", "off", "--colour", "kr", Example("front.png").string()});
    // The byte comparison would also pass if both command lines had no effect, so this looks into
    // the stream itself. Here kr must give exactly one panel, black, on the front.
    const json& side = report["cards"][0]["sides"][0];
    EXPECT_TRUE(HasCommand(side, "OVR")) << side["header"].dump();
    EXPECT_EQ(PanelColours(side), std::vector<std::string>{"black"});
    EXPECT_NE(side["header"].dump().find("copies 3"), std::string::npos);

    const ToolResult both = Zephra({"print", "--portrait", "--landscape", "--output",
                                    plain.string(), Example("front.png").string()});
    EXPECT_NE(both.Status, 0);
    EXPECT_NE(both.Err.find("exclude each other"), std::string::npos) << both.Err;
    // The front format is valid and only the part after the comma, for the back, is wrong; the
    // message has to quote that part alone.
    const ToolResult bad = Zephra({"print", "--colour", "ymck,rainbow", "--output", plain.string(),
                                   Example("front.png").string()});
    EXPECT_NE(bad.Status, 0);
    EXPECT_NE(bad.Err.find("\"rainbow\" is not one of ymc, ymck, kd, kr"), std::string::npos)
        << bad.Err;
}

TEST_F(PrintTool, SettingsTheDriverWillNotActOnAreReported) {
    const fs::path job = root_.Path() / "job.prn";
    // Each row changes a setting for one print and names a piece of the warning it must cause.
    // Intensity[0]=50 alone is reported because the other two values stay at 0, and an area edge
    // of 2000 is reported with the 1026 that is used in its place.
    struct Row {
        const char* Name;
        std::vector<std::string> Args;
        const char* Warning;
    } rows[] = {
        {"orientation", {"--set", "dmOrientation=3"}, "dmOrientation 3 is not 1 (portrait) or 2"},
        {"copies",
         {"--set", "dmCopies=0"},
         "dmCopies 0 is not allowed (1 to 9999); the driver "
         "prints 1 copy"},
        {"overcoat_area",
         {"--set", "OvercoatOptions[0].OvercoatArea=9"},
         "OvercoatArea 9 is not 1 to 5"},
        {"gamma", {"--set", "GammaCurve=9"}, "no curve set 9; the driver uses built-in set 1"},
        {"paper", {"--set", "dmPaperSize=999"}, "prints the White Border form, 986 x 596 dots"},
        {"intensity", {"--set", "Intensity[0]=50"}, "applied only when all three are not 0"},
        {"duplex_2", {"--set", "dmDuplex=2"}, "dmDuplex 2 is not 1 (one side) or 3"},
        {"no_duplex_unit", {"--duplex"}, "has no duplex unit; the driver prints one side"},
        {"colour_format", {"--set", "ColourFormat[0]=7"}, "prints no panels on the front"},
        {"clamped_area",
         {"--set", "OvercoatOptions[0].CoatArea1.Left=2000"},
         "the driver uses 1026"},
        {"foreign", {"--set", "Signature=ABCD"}, "uses its default settings"},
        {"not_read", {"--set", "dmScale=50"}, "dmScale 50: the driver does not read it"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"print", "--output", job.string()};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        args.push_back(Example("front.png").string());
        const ToolResult r = Zephra(args);
        // These are warnings, not refusals: the job must still print.
        EXPECT_EQ(r.Status, 0) << row.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(std::string("warning: ")), std::string::npos) << row.Name;
        EXPECT_NE(r.Err.find(row.Warning), std::string::npos) << row.Name << ": " << r.Err;
    }
    // The printer's own settings give no warnings at all.
    const ToolResult plain =
        Zephra({"print", "--output", job.string(), Example("front.png").string()});
    // Nothing at all may be on standard error. Since this run follows the rows on the same root,
    // it also shows that settings given to print do not stay behind for the next job.
    EXPECT_EQ(plain.Err, "");
}

} // namespace
} // namespace zephra::test

namespace zephra::test {
namespace {

TEST_F(PrintTool, WhatTheDesignLosesIsReported) {
    // The text starts at x = 900, near enough to the right edge for its words to run past it, and
    // names a font that is not installed. The image gives no area, so the warning about its shape
    // concerns the area it gets by default.
    const fs::path card = root_.Path() / "design.json";
    std::ofstream(card) << json{{"pages",
                                 {{{"operations",
                                    {{{"op", "text"},
                                      {"text", "Far right"},
                                      {"at", {900, 10}},
                                      {"size", 12},
                                      {"font", "No Such Font Family"}},
                                     {{"op", "image"}, {"file", Example("batch/ada.png")}}}}}}}}
                               .dump();
    const ToolResult r =
        Zephra({"print", "--output", (root_.Path() / "job.prn").string(), card.string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // One run must report all three. Operations count from 1, so the text, operation 1, has two
    // warnings and the image, operation 2, has one.
    for (const char* warning :
         {"operation 1: the font \"No Such Font Family\" is not installed; its text is drawn in",
          "operation 1: the text \"Far right\" reaches past the card's edge",
          "operation 2: ada.png is portrait and its area landscape, so it is shrunk to fit"}) {
        EXPECT_NE(r.Err.find(warning), std::string::npos) << warning << " in " << r.Err;
    }
    // A design that fits says nothing.
    EXPECT_EQ(Zephra({"print", "--output", (root_.Path() / "job.prn").string(),
                      Example("card.json").string()})
                  .Err,
              "");
}

} // namespace
} // namespace zephra::test
