// PageDocument on the built driver: a page bitmap of the page's size is a
// card, anything else is refused; a document given up part-way leaves no
// job anywhere; what the driver does with two-sided records is read from
// the record as the driver merges it.
#include "platform/engine/pages/document.h"

#include "common/devmode.h"
#include "platform/base/text.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"
#include "tools/readback/stream.h"

#include <gtest/gtest.h>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// The tests take a page document through a driver loaded from a temporary root and check what it
// spools and delivers. SetUp installs the printer, opens a handle on it and loads the driver
// module; Open then joins these with a devmode record to make a document. A whole document goes
// Start, StartPage, drawing, SendPage, End, Deliver, and the delivered stream is parsed back.
// SpoolFiles shows at which points a job is on disk.
class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.InstallPrinter("Card");
        handle_ = spooler::OpenPrinterHandle("Card", &root_.Store());
        auto driver = root_.Store().GetDriver(spooler::kDriverName);
        ASSERT_TRUE(driver);
        driverPath_ = driver->DriverPath;
        dataFile_ = driver->DataFile;
        std::string error;
        module_ = engine::DriverModule::Load(driverPath_, &error);
        ASSERT_TRUE(module_) << error;
    }
    // Documents are locals of the test bodies, so they are gone before the module they were opened
    // on is reset and the handle is closed.
    void TearDown() override {
        module_.reset();
        spooler::ClosePrinterHandle(handle_);
    }
    // A failed open is reported here, yet null is still returned: ASSERT needs a void function.
    // Callers therefore check the pointer before using it.
    std::unique_ptr<pages::PageDocument> Open(std::vector<BYTE> record) {
        engine::DeviceOptions o;
        o.DriverPath = base::ToUtf16(driverPath_);
        o.DataFile = base::ToUtf16(dataFile_);
        o.Printer = handle_;
        o.DeviceName = u"Card";
        std::string error;
        auto doc = pages::PageDocument::Open(*module_, o, std::move(record), &error);
        EXPECT_TRUE(doc) << error;
        return doc;
    }
    size_t SpoolFiles() const {
        size_t n = 0;
        // With an error code, a folder that can't be opened gives an empty iteration, so it counts
        // as 0 files instead of throwing.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(spooler::SpoolFolder(root_.Path()), ec)) {
            n += e.path().extension() == ".spl";
        }
        return n;
    }

    TempRoot root_;
    HANDLE handle_ = nullptr;
    std::string driverPath_, dataFile_;
    std::unique_ptr<engine::DriverModule> module_;
};

TEST_F(Pages, APageBitmapOfThePagesSizeIsACardAndOtherBitmapsAreRefused) {
    auto doc = Open(DefaultDevmode(u"Card"));
    ASSERT_TRUE(doc);
    std::string error;
    ASSERT_TRUE(doc->Start(u"pages", &error)) << error;
    ASSERT_TRUE(doc->StartPage(&error)) << error;
    const LONG w = doc->PageWidth();
    const LONG h = doc->PageHeight();
    // One bitmap is a row short, one has width and height swapped, and one has the right size but
    // 32 bits a pixel. The page stays open after each refusal, as the good bitmap below goes onto
    // the same page.
    for (const front::Image& wrong :
         {front::Image::Make(w, h - 1, BMF_24BPP), front::Image::Make(h, w, BMF_24BPP),
          front::Image::Make(w, h, BMF_32BPP)}) {
        EXPECT_FALSE(doc->DrawPage(wrong, &error));
        EXPECT_NE(error.find("not 24-bit of the page's size"), std::string::npos) << error;
    }
    front::Image page = front::Image::Make(w, h, BMF_24BPP);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            // Column and row are cut to a byte, so the pattern repeats every 256 pixels: x = 256
            // gives 0 again.
            page.Row(y)[3 * x] = static_cast<uint8_t>(x);
            page.Row(y)[3 * x + 1] = static_cast<uint8_t>(y);
            page.Row(y)[3 * x + 2] = 0x80;
        }
    }
    ASSERT_TRUE(doc->DrawPage(page, &error)) << error;
    ASSERT_TRUE(doc->DrawTrack(1, "ADA", &error)) << error;
    ASSERT_TRUE(doc->SendPage(&error)) << error;
    ASSERT_TRUE(doc->End(&error)) << error;
    const std::string out = (root_.Path() / "card.prn").string();
    const spooler::DeliveryResult delivered = doc->Deliver(&out);
    ASSERT_TRUE(delivered.Ok) << delivered.Message;
    std::vector<uint8_t> bytes;
    inspect::StreamReport report;
    ASSERT_TRUE(inspect::InspectFile(out, &bytes, &report, &error)) << error;
    EXPECT_TRUE(report.Ok());
    // This must stop the test on failure, because the next check indexes the first card.
    ASSERT_EQ(report.Cards.size(), 1u);
    EXPECT_EQ(report.Cards[0].Sides[0].Head.Tracks.size(), 1u);
    EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(Pages, ADocumentGivenUpPartWayLeavesNoJob) {
    {
        // The inner scope destroys the document after StartPage, with neither SendPage nor End
        // called.
        auto doc = Open(DefaultDevmode(u"Card"));
        ASSERT_TRUE(doc);
        std::string error;
        ASSERT_TRUE(doc->Start(u"given up", &error)) << error;
        ASSERT_TRUE(doc->StartPage(&error)) << error;
        EXPECT_EQ(SpoolFiles(), 1u);
    }
    EXPECT_EQ(SpoolFiles(), 0u);
    EXPECT_EQ(spooler::CurrentJobId(handle_), 0u);
    // The handle takes the next document as if nothing had happened.
    auto doc = Open(DefaultDevmode(u"Card"));
    std::string error;
    EXPECT_TRUE(doc->Start(u"next", &error)) << error;
}

TEST_F(Pages, TwoSidedIsWhatTheDriverMakesOfTheRecord) {
    // The printer's stored model has the duplex unit.
    std::vector<BYTE> model = DefaultDevmode(u"Card");
    PrivatePart(AsDevmode(model))->ModelFlags = 0x77;
    // Only the bytes past the public part are stored, so the value holds the private part alone.
    ASSERT_TRUE(root_.Store().SetData(
        "Card", "Private devmode",
        {spooler::kRegBinary,
         std::vector<uint8_t>(model.begin() + kPublicDevmodeSize, model.end())}));
    const struct {
        SHORT Duplex;
        bool BothSides;
    } cases[] = {{DMDUP_SIMPLEX, false}, {DMDUP_VERTICAL, false}, {DMDUP_HORIZONTAL, true}};
    for (const auto& c : cases) {
        // As the interface module hands it out: the stored model in it.
        std::vector<BYTE> record = model;
        // The record is a copy of the model, so its private part already agrees with the stored
        // one and only the duplex setting varies.
        AsDevmode(record)->dmDuplex = c.Duplex;
        const std::vector<BYTE> working = pages::DriverWorkingRecord(record, handle_);
        EXPECT_EQ((PrivatePart(reinterpret_cast<const DEVMODEW*>(working.data()))->SideFlags &
                   kSideBoth) != 0,
                  c.BothSides)
            << c.Duplex;
        auto doc = Open(record);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->BothSides(), c.BothSides) << c.Duplex;
        // With pages counted from 0, page 1 is the back of page 0's card when both sides are used,
        // and otherwise begins a card of its own.
        EXPECT_EQ(doc->FirstSideOfCard(1), !c.BothSides);
    }
}

} // namespace
} // namespace zephra::test
