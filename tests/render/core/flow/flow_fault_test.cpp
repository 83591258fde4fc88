// A whole two-sided document with magnetic data under injected faults: the
// Nth pool allocation fails, or the Nth spool write fails or is cut short,
// for every N. Whatever fails, nothing crashes, the record leaves nothing
// behind when it is disabled, the failure is reported, and the bytes that
// reached the spooler are a prefix of the fault-free stream.
#include "tests/render/core/flow/flow_fixture.h"

#include "platform/engine/device.h"
#include "platform/engine/pool.h"
#include "platform/spooler/job.h"
#include "render/core/driver.h"
#include "render/device/pool.h"
#include "tests/support/root_fixture.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// A small custom card: every fault position is one whole document.
const DocSettings kSettings{
    .BothSides = true, .FrontSecure = 1, .CustomWidth = 200, .CustomLength = 120};
const Tracks kFrontTracks = {"FAULTLINE1", "4242", "77"};

struct Outcome {
    bool Enabled = false;
    bool AllTrue = true;    // every entry point that ran reported success
    bool SoftFault = false; // the fault hit a step that degrades instead of failing
    Bytes Stream;
    size_t Writes = 0; // spool writes the driver made
};

class FlowFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.InstallPrinter("Zephra");
        StoreDeviceSettings(root_.Store(), kSettings);
        devmode_ = MakeDevmode(kSettings);
        blocks_ = engine::OutstandingWithTag(kPoolTag);
        images_ = engine::LoadedImageCount();
        palettes_ = engine::LivePaletteCount();
    }

    // The application's side of the document: two cards, the second one a
    // front alone; the first failure ends the document, as a printing
    // application aborts it. arm() sets the fault up once the host exists.
    Outcome Run(const std::function<void(Host&)>& arm, size_t failingAllocation = 0,
                bool realSpool = false) {
        Outcome o;
        Host host;
        if (realSpool) {
            host.UseRealSpool();
        }
        engine::ResetPoolCounters();
        arm(host);
        {
            Record record(host, devmode_);
            o.Enabled = record.Pdev() != nullptr;
            if (!o.Enabled) {
                engine::FailNthAllocation(0);
                o.AllTrue = false;
                return o;
            }
            // Without its data file name the record reads no curve file and
            // prints with the built-in curves.
            if (record.Pdev()->DataFileName == nullptr) {
                o.SoftFault = true;
            }
            const size_t beforeStart = engine::GetPoolStats().Allocations;
            const BOOL started = DrvStartDoc(record.Surface(), nullptr, 1);
            const size_t afterStart = engine::GetPoolStats().Allocations;
            // Curves or tables that cannot be made fall back to defaults
            // without failing the document.
            if (failingAllocation > beforeStart && failingAllocation <= afterStart && started) {
                o.SoftFault = true;
            }
            if (!started) {
                o.AllTrue = false;
            } else {
                struct Page {
                    Ink PageInk;
                    Tracks Drawn;
                };
                const Page pages[] = {
                    {Ink::Colour, kFrontTracks}, {Ink::Resin, kNoTracks}, {Ink::Yellow, kNoTracks}};
                for (const Page& page : pages) {
                    if (!DrvStartPage(record.Surface())) {
                        o.AllTrue = false;
                        break;
                    }
                    record.Bitmaps().Draw(page.PageInk);
                    // A track string that cannot be kept is lost quietly.
                    if (!StoreTracks(record.Pdev(), page.Drawn, false)) {
                        o.SoftFault = true;
                    }
                    if (!DrvSendPage(record.Surface())) {
                        o.AllTrue = false;
                        break;
                    }
                }
                if (!DrvEndDoc(record.Surface(), 0)) {
                    o.AllTrue = false;
                }
                EXPECT_EQ(record.Pdev()->Panels.Data, nullptr);
                EXPECT_EQ(record.Pdev()->HeldPanels.Data, nullptr);
            }
        }
        engine::FailNthAllocation(0);
        spooler::FailSpoolWrite(0);
        o.Stream = host.Sink().Bytes();
        o.Writes = host.Sink().Calls();
        if (realSpool) {
            const auto file = spooler::CurrentSpoolFile(host.Handle());
            std::ifstream in(file, std::ios::binary);
            o.Stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            spooler::EndJob(host.Handle());
        }
        return o;
    }

    void ExpectNothingLeftBehind(const std::string& where) {
        EXPECT_EQ(engine::OutstandingWithTag(kPoolTag), blocks_) << where << ": pool blocks";
        EXPECT_EQ(engine::LoadedImageCount(), images_) << where << ": loaded images";
        EXPECT_EQ(engine::LivePaletteCount(), palettes_) << where << ": palettes";
    }

    void CheckEachWrite(bool shorten);

    static bool IsPrefix(const Bytes& part, const Bytes& whole) {
        return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    }

    TempRoot root_;
    Bytes devmode_;
    size_t blocks_ = 0;
    size_t images_ = 0;
    size_t palettes_ = 0;
};

// The document the faults are injected into: card 1 front and back with
// stripe data, card 2 a front sent alone at the end.
TEST_F(FlowFaultTest, FaultFreeDocumentIsComplete) {
    const Outcome o = Run([](Host&) {});
    ASSERT_TRUE(o.Enabled);
    EXPECT_TRUE(o.AllTrue);
    EXPECT_FALSE(o.SoftFault);
    Host oracle;
    Bytes expected = StartWord(true);
    for (const SideState& side : {SideState{Ink::Colour, 0, false, kFrontTracks},
                                  SideState{Ink::Resin, 1, false, kFrontTracks},
                                  SideState{Ink::Yellow, 0, true, kNoTracks}}) {
        const Bytes b = ExpectedSide(oracle, devmode_, side);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(o.Stream, expected) << FirstDifference(o.Stream, expected);
    // Enough writes that blocks are cut into pieces.
    EXPECT_GT(o.Writes, 60u);
    ExpectNothingLeftBehind("fault-free");
}

TEST_F(FlowFaultTest, FailingEachPoolAllocation) {
    const Outcome clean = Run([](Host&) {});
    ASSERT_TRUE(clean.AllTrue);
    const size_t total = engine::GetPoolStats().Allocations;
    ASSERT_GT(total, 0u);
    for (size_t n = 1; n <= total + 1; ++n) {
        const std::string where =
            "allocation " + std::to_string(n) + " of " + std::to_string(total);
        const Outcome o = Run([n](Host&) { engine::FailNthAllocation(n); }, n);
        ExpectNothingLeftBehind(where);
        if (o.SoftFault) {
            continue;
        }
        if (n > total) {
            EXPECT_TRUE(o.AllTrue) << where;
        }
        if (o.AllTrue) {
            EXPECT_EQ(o.Stream, clean.Stream)
                << where << ": reported success but " << FirstDifference(o.Stream, clean.Stream);
        } else {
            EXPECT_TRUE(IsPrefix(o.Stream, clean.Stream))
                << where << ": " << FirstDifference(o.Stream, clean.Stream);
        }
    }
}

// Every write of the document in turn fails (returns FALSE) or is cut
// short (returns TRUE with fewer bytes written).
void FlowFaultTest::CheckEachWrite(bool shorten) {
    const Outcome clean = Run([](Host&) {});
    ASSERT_TRUE(clean.AllTrue);
    const size_t writes = clean.Writes;
    ASSERT_GT(writes, 0u);
    for (unsigned n = 1; n <= writes + 1; ++n) {
        const std::string where = std::string(shorten ? "shortened" : "failed") + " write " +
                                  std::to_string(n) + " of " + std::to_string(writes);
        const Outcome o = Run([n, shorten](Host& host) {
            if (shorten) {
                host.Sink().ShortenWrite(n, 1);
            } else {
                host.Sink().FailWrite(n);
            }
        });
        ExpectNothingLeftBehind(where);
        ASSERT_TRUE(o.Enabled) << where;
        if (n > writes) {
            EXPECT_TRUE(o.AllTrue) << where;
            EXPECT_EQ(o.Stream, clean.Stream) << where;
            continue;
        }
        EXPECT_FALSE(o.AllTrue) << where << ": the fault was not reported";
        EXPECT_LT(o.Stream.size(), clean.Stream.size()) << where;
        EXPECT_TRUE(IsPrefix(o.Stream, clean.Stream))
            << where << ": " << FirstDifference(o.Stream, clean.Stream);
    }
}

TEST_F(FlowFaultTest, FailingEachSpoolWrite) {
    CheckEachWrite(false);
}

TEST_F(FlowFaultTest, ShorteningEachSpoolWrite) {
    CheckEachWrite(true);
}

// The same document into the real spool file, each of its writes failing
// in turn as on a full disk: reported, and the file holds a prefix.
TEST_F(FlowFaultTest, FailingEachRealSpoolFileWrite) {
    root_.Store().SetPrinterPort("Zephra", "");
    const Outcome clean = Run([](Host&) {}, 0, true);
    ASSERT_TRUE(clean.AllTrue);
    const Outcome recorded = Run([](Host&) {});
    ASSERT_EQ(clean.Stream, recorded.Stream) << "the spool file holds what the sink saw";
    for (unsigned n = 1; n <= recorded.Writes + 1; ++n) {
        const std::string where =
            "spool file write " + std::to_string(n) + " of " + std::to_string(recorded.Writes);
        const Outcome o = Run([n](Host&) { spooler::FailSpoolWrite(n); }, 0, true);
        ExpectNothingLeftBehind(where);
        if (n > recorded.Writes) {
            EXPECT_TRUE(o.AllTrue) << where;
            EXPECT_EQ(o.Stream, clean.Stream) << where;
            continue;
        }
        EXPECT_FALSE(o.AllTrue) << where << ": the fault was not reported";
        EXPECT_TRUE(IsPrefix(o.Stream, clean.Stream))
            << where << ": " << FirstDifference(o.Stream, clean.Stream);
    }
}

} // namespace
} // namespace zephra::test
