// The printer's "FPP" value and its stored device settings reach the card:
// a fully black resin side is printed on a printer set up with the tools,
// and the head position of its lines and the header are read back.
#include "common/devmode.h"
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"
#include "tools/readback/image.h"
#include "tools/readback/stream.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zephra;

// Runs the zephra tool, its output added to log; its exit status.
int RunTool(std::vector<std::string> args, const fs::path& log) {
    return zephra::test::RunProgram(ZEPHRA_TOOL, std::move(args), log, log, true);
}

struct Row {
    const char* Name;
    std::optional<uint32_t> Fpp;         // "FPP" as stored, if at all
    std::optional<uint8_t> StoredAdjust; // HeadPositionAdjust in "Private devmode"
    int FirstPosition;                   // head position of the line's first pixel
    const char* Ddd;                     // the ",DDD" parameter, or "" for none
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.Name;
}

// Linear head, resin line of 642 dots: position = 64 - e + 1 + i with
// e = Fpp + HeadPositionAdjust - 50 limited to 36..64.
const Row kRows[] = {
    {"no_fpp", std::nullopt, std::nullopt, 15, ""},
    {"fpp_45", 45u, std::nullopt, 20, ""},
    {"fpp_all_ones", 0xFFFFFFFFu, std::nullopt, 15, ""},
    {"stored_adjust_55", std::nullopt, 55, 10, "55"},
    {"fpp_45_and_stored_adjust_55", 45u, 55, 15, "55"},
};

class PrinterSettings : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override { root_ = tmp_.Path() / "root"; }
    int Zephra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.string()});
        return RunTool(args, tmp_.Path() / "tool.log");
    }
    std::string Log() {
        std::ifstream in(tmp_.Path() / "tool.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    test::TempRoot tmp_;
    fs::path root_;
};

TEST_P(PrinterSettings, ReachTheHeadPositionsAndTheHeader) {
    const Row& row = GetParam();
    ASSERT_EQ(Zephra({"printer", "list"}), 0) << Log();
    if (row.Fpp) {
        ASSERT_EQ(
            Zephra({"printer", "set-data", "Zephra", "FPP", "--dword", std::to_string(*row.Fpp)}),
            0)
            << Log();
    }
    if (row.StoredAdjust) {
        std::vector<BYTE> record(kFullDevmodeSize);
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(record.data()), u"Zephra");
        PrivateDevmode p;
        std::memcpy(&p, record.data() + kPublicDevmodeSize, sizeof p);
        p.HeadPositionAdjust = *row.StoredAdjust;
        const fs::path file = tmp_.Path() / "private.bin";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&p), sizeof p);
        ASSERT_EQ(
            Zephra({"printer", "set-data", "Zephra", "Private devmode", "--binary", file.string()}),
            0)
            << Log();
    }
    inspect::Image black;
    black.Width = 1016;
    black.Height = 642;
    black.Channels = 3;
    black.Pixels.assign(1016 * 642 * 3, 0);
    const fs::path image = tmp_.Path() / "black.png";
    std::string error;
    ASSERT_TRUE(inspect::WritePng(image, black, &error)) << error;

    const fs::path job = tmp_.Path() / "job.prn";
    ASSERT_EQ(Zephra({"print", "--set", "ColourFormat[0]=4", "--set", "BlackOptions[0].Dithering=3",
                      "--output", job.string(), image.string()}),
              0)
        << Log();

    std::vector<uint8_t> bytes;
    inspect::StreamReport report;
    ASSERT_TRUE(inspect::InspectFile(job.string(), &bytes, &report, &error)) << error;
    ASSERT_TRUE(report.Ok()) << report.Faults.front().Message;
    ASSERT_EQ(report.Cards.size(), 1u);
    const inspect::Side& side = report.Cards[0].Sides.at(0);

    std::string ddd;
    for (const inspect::Command& c : side.Head.Commands) {
        if (c.Name == "DDD") {
            ddd = c.Parameter;
        }
    }
    EXPECT_EQ(ddd, row.Ddd);

    const inspect::Panel* resin = nullptr;
    for (const inspect::Panel& panel : side.Panels) {
        if (panel.Colour == inspect::PanelColour::Black) {
            resin = &panel;
        }
    }
    ASSERT_NE(resin, nullptr);
    ASSERT_TRUE(resin->Resin);
    ASSERT_EQ(resin->Layout, inspect::HeadLayout::Linear);
    inspect::LineReader lines(bytes, *resin);
    std::vector<uint8_t> line(resin->LineSize);
    ASSERT_TRUE(lines.Next(line.data()));
    // Linear layout: position j is bit j mod 32 of 32-bit word j / 32,
    // each word stored most significant byte first.
    int first = -1;
    for (int j = 0; j < 672 && first < 0; ++j) {
        const size_t byte = static_cast<size_t>(j / 32) * 4 + 3 - static_cast<size_t>(j % 32) / 8;
        if (line.at(byte) & (1u << (j % 8))) {
            first = j;
        }
    }
    EXPECT_EQ(first, row.FirstPosition);
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterSettings, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& entry) {
                             return std::string(entry.param.Name);
                         });

} // namespace
