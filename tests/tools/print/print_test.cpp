// zephra print end to end: the built tool prints the examples into a file
// in a fresh installation root, and zephra inspect reads the job back; the
// decoded structure must be the document that was asked for. Bad requests
// fail with a message and leave no output file.
#include "common/devmode.h"
#include "tests/support/devmode_builder.h"
#include "tests/tools/print/tool_fixture.h"

#include <fstream>

namespace zephra::test {
namespace {

// The driver prints both sides only for the two-sided value it knows
// (DMDUP_HORIZONTAL); any other leaves each page a card of its own, and the
// tool counts cards and puts the stripe data on each as the driver does.
TEST_F(PrintTool, TwoSidedValuesTheDriverDoesNotKnowPrintEveryPageAsACard) {
    const fs::path job = root_.Path() / "vertical.prn";
    const std::string front = Example("front.png").string();
    const ToolResult printed =
        Zephra({"print", "--output", job.string(), "--set", "ModelFlags=0x77", "--set",
                "dmDuplex=2", "--track", "1=ADA", front, front});
    ASSERT_EQ(printed.Status, 0) << printed.Err;
    EXPECT_NE(printed.Out.find("printed 2 pages (2 cards)"), std::string::npos) << printed.Out;
    const json report = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    ASSERT_EQ(report["cards"].size(), 2u);
    for (const json& card : report["cards"]) {
        EXPECT_EQ(card["two_sided"], false);
        EXPECT_EQ(card["sides"][0]["header"]["tracks"].size(), 1u) << card.dump();
    }
}

TEST_F(PrintTool, TwoSidedExampleIsOneCardFrontThenBackWithItsStripe) {
    const json report = PrintAndInspect(
        {"--set", "ModelFlags=0x77", "--set", "dmDuplex=3", Example("card.json").string()});
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["ok"], true) << report["faults"].dump();
    // The printer's default front has the holographic overcoat.
    EXPECT_EQ(report["start_word"]["value"], 0x01100000u);
    ASSERT_EQ(report["cards"].size(), 1u);
    const json& card = report["cards"][0];
    EXPECT_EQ(card["two_sided"], true);
    EXPECT_EQ(card["encode_only"], false);
    ASSERT_EQ(card["sides"].size(), 2u);
    const json& front = card["sides"][0];
    const json& back = card["sides"][1];
    EXPECT_EQ(front["side"], "front");
    EXPECT_EQ(back["side"], "back");
    EXPECT_TRUE(HasCommand(front, "DPX"));
    EXPECT_TRUE(HasCommand(back, "DPX"));
    // Front YMCK in colour; the back resin black only.
    const std::vector<std::string> colours = PanelColours(front);
    for (const char* c : {"yellow", "magenta", "cyan"}) {
        EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << c;
    }
    EXPECT_EQ(PanelColours(back), std::vector<std::string>{"black"});
    for (const json& side : card["sides"]) {
        EXPECT_EQ(side["closed"], true);
        EXPECT_EQ(side["header"]["closed"], true);
        for (const json& p : side["panels"]) {
            EXPECT_EQ(p["terminator"], true) << side["side"] << " " << p["colour"];
            EXPECT_EQ(p["all_lines_decode"], true) << side["side"] << " " << p["colour"];
            EXPECT_EQ(p["announced"], p["size"]) << side["side"] << " " << p["colour"];
        }
    }
    // The stripe text of the job file was captured, not printed.
    const json& tracks = front["header"]["tracks"];
    ASSERT_EQ(tracks.size(), 3u) << front["header"].dump();
    const char* expected[] = {"LOVELACE ADA 0042", "00427781", "2612"};
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(tracks[t]["track"], t + 1);
        EXPECT_NE(tracks[t]["data"].get<std::string>().find(expected[t]), std::string::npos)
            << tracks[t].dump();
    }
}

TEST_F(PrintTool, ImagesAndTrackOptionMakeOneSidedCards) {
    // The front design is the page's size (copied dot for dot), the back
    // design half of it (scaled); one-sided, each is its own card, and
    // --track goes on every card.
    const json report =
        PrintAndInspect({"--track", "1=TRACKDATA", "--track", "3=99", Example("front.png").string(),
                         Example("back.png").string()});
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["ok"], true) << report["faults"].dump();
    ASSERT_EQ(report["cards"].size(), 2u);
    for (const json& card : report["cards"]) {
        EXPECT_EQ(card["two_sided"], false);
        ASSERT_EQ(card["sides"].size(), 1u);
        const json& tracks = card["sides"][0]["header"]["tracks"];
        ASSERT_EQ(tracks.size(), 2u) << card.dump();
        EXPECT_EQ(tracks[0]["track"], 1);
        EXPECT_NE(tracks[0]["data"].get<std::string>().find("TRACKDATA"), std::string::npos);
        EXPECT_EQ(tracks[1]["track"], 3);
    }
    // A black-and-white design on a colour side still prints: here all of
    // it goes to the resin layer.
    const std::vector<std::string> back = PanelColours(report["cards"][1]["sides"][0]);
    EXPECT_NE(std::find(back.begin(), back.end(), "black"), back.end());
}

TEST_F(PrintTool, DevmodeFileIsTheApplicationsRecord) {
    // A resin-only front, handed over as the application's record: the
    // colour design comes out as one black panel.
    std::vector<BYTE> record = DefaultDevmode();
    PrivateDevmode p = PrivateOf(AsDevmode(record));
    p.ColourFormat[0] = kFormatKr;
    p.OvercoatOptions[0].SecureOvercoat = kSecureNone;
    SetPrivate(AsDevmode(record), p);
    const fs::path file = root_.Path() / "app.devmode";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));
    const json report =
        PrintAndInspect({"--devmode", file.string(), Example("front.png").string()});
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["start_word"]["value"], 0x00100000u);
    ASSERT_EQ(report["cards"].size(), 1u);
    EXPECT_EQ(PanelColours(report["cards"][0]["sides"][0]), std::vector<std::string>{"black"});
}

TEST_F(PrintTool, BadRequestsFailAndLeaveNoOutput) {
    const fs::path dir = root_.Path();
    std::ofstream(dir / "short.devmode") << std::string(100, 'x');
    std::ofstream(dir / "bad-op.json") << R"({"pages": [{"operations": [{"op": "circle"}]}]})";
    std::ofstream(dir / "bad-key.json")
        << R"({"pages": [{"operations": [{"op": "text", "text": "A", "at": [0, 0], "colur": "red"}]}]})";
    std::ofstream(dir / "broken.json") << "{\"pages\": [";
    std::ofstream(dir / "missing-image.json")
        << R"({"pages": [{"operations": [{"op": "image", "file": "nowhere.png"}]}]})";
    const std::string front = Example("front.png").string();
    struct Row {
        const char* Name;
        std::vector<std::string> Args;
        const char* Message; // part of what the tool says
    };
    const Row rows[] = {
        {"unknown_field", {"--set", "NoSuchField=1", front}, "NoSuchField"},
        {"value_too_big", {"--set", "ColourFormat[1]=300", front}, "ColourFormat[1]"},
        {"negative_unsigned", {"--set", "GammaCurve=-1", front}, "GammaCurve"},
        {"not_an_assignment", {"--set", "dmCopies", front}, "dmCopies"},
        {"missing_input", {(dir / "nowhere.png").string()}, "nowhere.png"},
        {"not_an_image", {(dir / "short.devmode").string()}, "short.devmode"},
        {"short_devmode", {"--devmode", (dir / "short.devmode").string(), front}, "676"},
        {"unknown_operation", {(dir / "bad-op.json").string()}, "circle"},
        {"misspelt_key", {(dir / "bad-key.json").string()}, "colur"},
        {"broken_json", {(dir / "broken.json").string()}, "JSON"},
        {"image_of_job_missing", {(dir / "missing-image.json").string()}, "nowhere.png"},
        {"track_number", {"--track", "4=ABC", front}, "--track"},
        {"track_empty", {"--track", "1=", front}, "--track"},
        {"bad_fit", {"--fit", "squash", front}, "squash"},
        // Found only once the page is drawn: the printer cannot encode.
        {"no_encoder", {"--set", "ModelFlags=0x65", "--track", "1=ABC", front}, "encod"},
    };
    for (const Row& row : rows) {
        const fs::path output = dir / (std::string(row.Name) + ".prn");
        std::vector<std::string> args = {"print", "--output", output.string()};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        const ToolResult r = Zephra(args);
        EXPECT_NE(r.Status, 0) << row.Name << ": " << r.Out;
        EXPECT_NE(r.Err.find(row.Message), std::string::npos)
            << row.Name << ": stderr was \"" << r.Err << "\"";
        EXPECT_FALSE(fs::exists(output)) << row.Name << ": left an output file";
    }
    // A mistyped folder is not made for the job.
    const fs::path astray = dir / "no-such-folder" / "card.prn";
    const ToolResult r = Zephra({"print", "--output", astray.string(), front});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("no such folder"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(astray.parent_path()));
}

TEST_F(PrintTool, FailureAfterDrawingKeepsAnEarlierOutputFile) {
    const fs::path output = root_.Path() / "kept.prn";
    std::ofstream(output) << "an earlier job";
    const ToolResult r = Zephra({"print", "--output", output.string(), "--set", "ModelFlags=0x65",
                                 "--track", "2=1234", Example("front.png").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_EQ(ReadFileText(output), "an earlier job");
    // And the failed job's spool file does not linger.
    std::error_code ec;
    size_t spoolFiles = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_.Path() / "root", ec)) {
        spoolFiles += e.path().extension() == ".spl" ? 1 : 0;
    }
    EXPECT_EQ(spoolFiles, 0u);
}

} // namespace
} // namespace zephra::test
