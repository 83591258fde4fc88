// What comes out as cards: the printer's hardware decides two-sided
// printing with no device mode edits, the driver's own record decides how
// pages pair into cards (so stripe data goes on every card whatever the
// application asked for), and the tool reports the cards the stream holds.
#include "tests/tools/print/tool_fixture.h"
#include "tools/zephra/job_summary.h"

namespace zephra::test {
namespace {

class Cards : public PrintTool {
  protected:
    // A job file of n pages, each a small black mark: every page is a side,
    // and a quick one (resin only).
    fs::path MarkedPages(size_t n) {
        json pages = json::array();
        for (size_t i = 0; i < n; ++i) {
            pages.push_back(
                {{"operations",
                  {{{"op", "rectangle"}, {"area", {40, 40, 120, 120}}, {"fill", "black"}}}}});
        }
        const fs::path file = root_.Path() / ("pages" + std::to_string(n) + ".json");
        std::ofstream(file) << json{{"pages", pages}}.dump();
        return file;
    }
    void AddPrinter(const std::string& name, const std::string& hardware) {
        const ToolResult r = Zephra({"printer", "add", name, hardware});
        ASSERT_EQ(r.Status, 0) << r.Err;
    }
};

TEST_F(Cards, DuplexPrinterPrintsTwoImagesAsOneTwoSidedCard) {
    AddPrinter("Duo", "--duplex");
    const ToolResult shown = Zephra({"printer", "show", "Duo"});
    EXPECT_NE(shown.Out.find("duplex unit yes"), std::string::npos) << shown.Out;
    // Driver files are shown where they are on this machine.
    EXPECT_EQ(shown.Out.find("C:\\"), std::string::npos) << shown.Out;

    const fs::path job = root_.Path() / "job.prn";
    const std::vector<std::string> print = {"--printer",
                                            "Duo",
                                            "print",
                                            "--output",
                                            job.string(),
                                            Example("front.png").string(),
                                            Example("back.png").string()};
    ToolResult r = Zephra(print);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("2 pages (1 card)"), std::string::npos) << r.Out;
    json report = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    ASSERT_EQ(report["cards"].size(), 1u);
    EXPECT_EQ(report["cards"][0]["two_sided"], true);
    EXPECT_EQ(report["cards"][0]["sides"].size(), 2u);

    // Taking the unit away makes the same document two one-sided cards.
    ASSERT_EQ(Zephra({"printer", "set", "Duo", "--no-duplex"}).Status, 0);
    r = Zephra(print);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("2 pages (2 cards)"), std::string::npos) << r.Out;
    report = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    ASSERT_EQ(report["cards"].size(), 2u);
    EXPECT_EQ(report["cards"][0]["two_sided"], false);
}

// Whether a card is two-sided is what the driver makes of the record: the
// merge turns dmDuplex 0 and 2 into 1, a foreign private part into the
// defaults (one-sided), and the printer's model removes duplex it lacks.
TEST_F(Cards, EveryCardCarriesItsStripeWhateverDecidesTheSides) {
    AddPrinter("Duo", "--duplex");
    AddPrinter("Single", "--no-duplex");
    const fs::path job = root_.Path() / "job.prn";
    for (const bool unit : {false, true}) {
        for (const bool foreign : {false, true}) {
            for (int duplex = 0; duplex <= 3; ++duplex) {
                for (int sides = 0; sides <= 3; ++sides) {
                    const bool twoSided = unit && !foreign && duplex == 3;
                    const std::string name = std::string(unit ? "duplex" : "simplex") +
                                             (foreign ? " foreign" : "") + " dmDuplex " +
                                             std::to_string(duplex) + " SideFlags " +
                                             std::to_string(sides);
                    std::vector<std::string> args = {"--printer",
                                                     unit ? "Duo" : "Single",
                                                     "print",
                                                     "--output",
                                                     job.string(),
                                                     "--set",
                                                     "dmDuplex=" + std::to_string(duplex),
                                                     "--set",
                                                     "SideFlags=" + std::to_string(sides),
                                                     "--track",
                                                     "1=CARD"};
                    if (foreign) {
                        args.insert(args.end(), {"--set", "Signature=XY99"});
                    }
                    args.push_back(MarkedPages(twoSided ? 6 : 3).string());
                    const ToolResult r = Zephra(args);
                    ASSERT_EQ(r.Status, 0) << name << ": " << r.Err;
                    const json report = json::parse(Zephra({"inspect", "--json", job.string()}).Out,
                                                    nullptr, false);
                    ASSERT_EQ(report["cards"].size(), 3u) << name;
                    for (const json& card : report["cards"]) {
                        EXPECT_EQ(card["two_sided"], twoSided) << name;
                        const json& tracks = card["sides"][0]["header"]["tracks"];
                        ASSERT_EQ(tracks.size(), 1u) << name << ", card " << card["number"];
                        EXPECT_NE(tracks[0]["data"].get<std::string>().find("CARD"),
                                  std::string::npos)
                            << name;
                    }
                }
            }
        }
    }
}

TEST_F(Cards, ReportSaysWhatTheStreamHolds) {
    const fs::path dir = root_.Path();
    std::ofstream(dir / "blank.json") << R"({"pages": [{"operations": []}]})";
    const fs::path job = dir / "job.prn";

    // A blank page among others is not a card, and the report says so.
    ToolResult r = Zephra({"print", "--output", job.string(), Example("front.png").string(),
                           (dir / "blank.json").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("printed 2 pages (1 card), 1 blank page not sent"), std::string::npos)
        << r.Out;

    // A document with nothing on it prints nothing, and is not a success.
    const fs::path none = dir / "none.prn";
    r = Zephra({"print", "--output", none.string(), (dir / "blank.json").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("blank"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(none));

    // A side of a colour format the driver does not know has no ink.
    r = Zephra({"print", "--output", job.string(), "--set", "ColourFormat[0]=9",
                Example("front.png").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("card 1 front carries no ink"), std::string::npos) << r.Err;
}

} // namespace
} // namespace zephra::test

namespace zephra::test {
namespace {

TEST(JobSummary, AJobTooLargeToReadBackIsCountedByItsPages) {
    TempRoot root;
    const fs::path spool = root.Path() / "big.spl";
    std::ofstream(spool) << std::string(100, 'x');
    std::string error;
    const auto summary = tools::SummariseJob(spool, 5, true, &error, 10);
    ASSERT_TRUE(summary) << error;
    EXPECT_FALSE(summary->ReadBack);
    EXPECT_EQ(summary->Cards, 3u);
    EXPECT_NE(tools::DescribeJob(*summary).find("5 pages (3 cards, a job too large to read back"),
              std::string::npos);
    // Under the limit the same bytes are read, and are no stream.
    EXPECT_FALSE(tools::SummariseJob(spool, 5, true, &error, 1000) &&
                 tools::SummariseJob(spool, 5, true, &error, 1000)->Cards > 0);
}

} // namespace
} // namespace zephra::test
