// rastertozephra run as CUPS runs it (job arguments, $PPD, $TMPDIR, the
// raster on a file), on rasters written with libcups, for a printer set up
// with zephra cups ppd. A raster page of the card's size prints the very
// bytes zephra print prints for the same image and the same settings; what
// cannot be printed exactly is refused; a broken raster sends nothing.
#include "common/devmode.h"
#include "platform/engine/front/image.h"
#include "tests/support/root_fixture.h"
#include "tests/tools/cups/cups_support.h"
#include "tools/cups/option_table.h"
#include "tools/zephra/devmode_fields.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// Runs the filter as a child process in a throwaway root and judges it by exit status, output
// bytes and messages. SetUp makes a printer, then its PPD, and exports PPD and TMPDIR, which the
// child inherits; a test builds pages, Raster writes them to a file and Apply hands that file to
// the filter. The expected bytes mostly come from the print tool given the same picture and
// settings; elsewhere the stream is read back and its cards, sides and tracks examined. The
// OptionTable tests at the end need no fixture and call the option table in process.
class Filter : public ::testing::Test {
  protected:
    // Decoded once for the suite, since the tests only read it: WhiteFrom takes its image by
    // value, so whitening rows leaves this one as it was.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(front::LoadPng(ZEPHRA_SOURCE_DIR "/examples/front.png", &front_, &error))
            << error;
    }
    void SetUp() override {
        // The tests that need a printer without these two parts use 0x65, which differs from 0x77
        // in the bits 0x12.
        printer_.AddPrinter("Card", 0x77); // duplex unit and encoder
        ppd_ = tmp_.Path() / "Card.ppd";
        // Has to follow AddPrinter, because the PPD offers what the printer's model has. mustWork
        // is left true, so a failure here fails the test.
        printer_.Zephra({"--printer", "Card", "cups", "ppd", "--output", ppd_.string()});
        ::setenv("PPD", ppd_.c_str(), 1);
        ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
    }
    // The environment belongs to the whole test process, so these would otherwise carry this
    // test's paths into the next one.
    void TearDown() override {
        ::unsetenv("PPD");
        ::unsetenv("TMPDIR");
    }
    // The filter on a raster file: as CUPS calls it, job 7, copies as given.
    Ran Apply(const fs::path& raster, const std::string& options = "",
              const std::string& copies = "1") {
        // CUPS's order: job id, user, title, copies, options, file. The options are one string
        // with spaces between them, so a value that holds a space needs quotes inside it.
        return test::Run(ZEPHRA_FILTER,
                         {"7", "tester", "card job", copies, options, raster.string()},
                         tmp_.Path());
    }
    // The name is the same on each call, so a second raster replaces the first; run the filter
    // before making another.
    fs::path Raster(const std::vector<RasterPage>& pages, bool compressed = false) {
        const fs::path file = tmp_.Path() / "job.ras";
        WriteRaster(file, pages, compressed);
        return file;
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so fits
    // only void functions.
    fs::path Png(const front::Image& image, const std::string& name) {
        const fs::path file = tmp_.Path() / name;
        std::string error;
        EXPECT_TRUE(front::WritePng(image, file.string(), &error)) << error;
        return file;
    }
    // Goes by the string's length, so zero bytes in the stream survive the copy.
    static std::vector<uint8_t> Bytes(const Ran& r) {
        return std::vector<uint8_t>(r.Out.begin(), r.Out.end());
    }

    static front::Image front_;
    TempRoot tmp_;
    // Built from tmp_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    CardPrinterRoot printer_{tmp_.Path()};
    fs::path ppd_;
};

front::Image Filter::front_;

TEST_F(Filter, APageOfTheCardsSizePrintsWhatZephraPrintPrints) {
    const std::string png = ZEPHRA_SOURCE_DIR "/examples/front.png";
    const std::vector<uint8_t> direct = printer_.PrintDirect("Card", {png});
    // As the raster comes from CUPS (turned onto the portrait sheet) and
    // as a landscape raster; one row short and one row long, as CUPS's
    // image filters round the page.
    const struct {
        const char* Name;
        RasterPage Page;
        // The card is 1016 by 642 pixels. 643 rows in landscape and 1017 turned are one too many,
        // and the extra white row must change nothing. 641 rows are one too few: the missing row,
        // index 641, has to print as white, so that case expects the picture whitened from row 641
        // on.
        std::vector<uint8_t> Expected;
    } cases[] = {
        {"turned", RgbPage(front_, true), direct},
        {"landscape", RgbPage(front_, false), direct},
        {"row_long", WithRows(RgbPage(front_, false), 643), direct},
        {"compressed_turned_row_long", WithRows(RgbPage(front_, true), 1017), direct},
        {"row_short", WithRows(RgbPage(front_, false), 641),
         printer_.PrintDirect("Card", {Png(WhiteFrom(front_, 641), "short.png").string()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case's name decides the compression: find gives 0 just when the name starts with
        // "compressed", so renaming a case can change what it tests.
        const Ran r = Apply(Raster({c.Page}, std::string(c.Name).find("compressed") == 0));
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Bytes(r), c.Expected);
        // CUPS counts pages from these lines on stderr: page number, then copies.
        EXPECT_NE(r.Err.find("PAGE: 1 1"), std::string::npos) << r.Err;
    }
}

TEST_F(Filter, JobOptionsAreTheOptionTablesDeviceModeFields) {
    const std::string png = ZEPHRA_SOURCE_DIR "/examples/front.png";
    const struct {
        const char* Name;
        std::string Options;
        std::string Copies;
        // Written out by hand and not taken from the option table, so a wrong field or value in
        // the table shows up as different bytes.
        std::vector<std::string> Print; // the same job for zephra print
    } cases[] = {
        {"overcoat_off_and_ymc",
         "ZephraOvercoat=Off ZephraFrontFormat=YMC",
         "1",
         {"--set", "OvercoatOptions[0].OvercoatArea=2", "--set", "ColourFormat[0]=1"}},
        {"holographic_power_curve",
         "ZephraOvercoat=Holographic ZephraPowerColour=P60 ZephraGamma=Curve2",
         "1",
         {"--set", "OvercoatOptions[0].OvercoatArea=1", "--set",
          "OvercoatOptions[0].SecureOvercoat=1", "--set", "HeadPowerColour=60", "--set",
          "GammaCurve=2"}},
        {"resin_always_landscape_copies",
         "ZephraResin=Always ZephraOrientation=Landscape",
         "3",
         {"--set", "BlackOptions[0].ResinNever=0", "--set", "BlackOptions[0].ResinAlways=1",
          "--set", "BlackOptions[0].ResinTextOnly=0", "--set",
          "BlackOptions[0].ResinExceptPicture=0", "--set", "dmOrientation=2", "--set",
          "dmCopies=3"}},
        {"tracks",
         "ZephraTrack1=Custom.LOVELACE ZephraTrack2={Data=0042}",
         "1",
         {"--track", "1=LOVELACE", "--track", "2=0042"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = c.Print;
        // The image goes after the options, as the print tool's file argument.
        args.push_back(png);
        const std::vector<uint8_t> direct = printer_.PrintDirect("Card", args);
        // Copies travel as the filter's own argument, not as an option: "3" here must give the
        // same stream as dmCopies=3 given to the print tool.
        const Ran r = Apply(Raster({RgbPage(front_, true)}), c.Options, c.Copies);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Bytes(r), direct) << r.Err;
    }
    const inspect::StreamReport tracked =
        Inspect(Bytes(Apply(Raster({RgbPage(front_, true)}), "ZephraTrack3=Custom.2612")));
    // Fatal checks on the sizes, since the lines after them index into these lists.
    ASSERT_EQ(tracked.Cards.size(), 1u);
    ASSERT_EQ(tracked.Cards[0].Sides[0].Head.Tracks.size(), 1u);
    EXPECT_NE(tracked.Cards[0].Sides[0].Head.Tracks[0].Data.find("2612"), std::string::npos);
}

TEST_F(Filter, TrackDataThatWouldBreakTheStreamOrOverfillTheStripeIsRefused) {
    const struct {
        const char* Name;
        // The literal with \x03 is split in two because a hex escape takes in all the hex digits
        // after it: "\x0334" would be read as one number, not as a control character followed by
        // "34".
        std::string Options;
        // The capacity is tested from both sides: 41 digits on track 2 are refused here, and
        // exactly 40 print further down.
        const char* Error;
    } refused[] = {
        {"file_separator", "ZephraTrack1=\"Custom.AB\x1C,OVR OFF\"",
         "ERROR: ZephraTrack1: the track data holds the control character 0x1C"},
        {"end_of_card",
         "ZephraTrack3={Data=12\x03"
         "34}",
         "ERROR: ZephraTrack3: the track data holds the control character 0x03"},
        {"over_capacity", "ZephraTrack2=Custom." + std::string(41, '4'),
         "ERROR: ZephraTrack2: 41 characters, more than track 2 holds (40)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        const Ran r = Apply(Raster({RgbPage(front_, true)}), c.Options);
        EXPECT_EQ(r.Status, 1);
        // What a filter writes goes straight on to the next program in CUPS's chain, so a refusal
        // has to come before the first byte.
        EXPECT_TRUE(r.Out.empty());
        EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    }
    // A full stripe prints; a comma is the driver's header command, said.
    const Ran full =
        Apply(Raster({RgbPage(front_, true)}),
              "ZephraTrack2=Custom." + std::string(40, '4') + " ZephraTrack1=\"Custom.XYZ,ADA\"");
    ASSERT_EQ(full.Status, 0) << full.Err;
    // In "XYZ,ADA" the part before the comma is XYZ. This is a warning and not an error: the
    // status is 0 and the card still prints.
    EXPECT_NE(full.Err.find("WARNING: track 1: the text before the first comma (\"XYZ\")"),
              std::string::npos)
        << full.Err;
    EXPECT_EQ(Inspect(Bytes(full)).Cards.size(), 1u);
}

TEST_F(Filter, TwoPagesTwoSidedAreOneCardWithTheStripeOnItsFront) {
    const Ran r = Apply(Raster({RgbPage(front_, true), RgbPage(front_, true)}),
                        "Duplex=DuplexNoTumble ZephraTrack1=Custom.ADA");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const inspect::StreamReport report = Inspect(Bytes(r));
    ASSERT_EQ(report.Cards.size(), 1u);
    ASSERT_EQ(report.Cards[0].Sides.size(), 2u);
    EXPECT_TRUE(report.Cards[0].TwoSided);
    // The job names the track once, and it must end up on the front side alone, not be repeated
    // for the back.
    EXPECT_EQ(report.Cards[0].Sides[0].Head.Tracks.size(), 1u);
    EXPECT_TRUE(report.Cards[0].Sides[1].Head.Tracks.empty());
    EXPECT_NE(r.Err.find("PAGE: 1 1"), std::string::npos);
    EXPECT_EQ(r.Err.find("PAGE: 2"), std::string::npos) << "a card is one page to CUPS";
    EXPECT_EQ(r.Err.find("WARNING"), std::string::npos) << r.Err;
    // Without the duplex unit the job is two cards, and says so.
    printer_.AddPrinter("Single", 0x65);
    // Overwrites the file $PPD already names, so the next run sees the one-sided printer without a
    // change to the environment.
    printer_.Zephra({"--printer", "Single", "cups", "ppd", "--output", ppd_.string()});
    // Asks with the IPP spelling, while the warning names the PPD choice DuplexNoTumble: both
    // spellings lead to the same choice.
    const Ran single =
        Apply(Raster({RgbPage(front_, true), RgbPage(front_, true)}), "sides=two-sided-long-edge");
    ASSERT_EQ(single.Status, 0) << single.Err;
    EXPECT_EQ(Inspect(Bytes(single)).Cards.size(), 2u);
    EXPECT_NE(single.Err.find("WARNING: the job asks for two-sided cards (DuplexNoTumble) but "
                              "the printer prints one side"),
              std::string::npos)
        << single.Err;
}

TEST_F(Filter, WhatDoesNotConvertExactlyIsRefusedAndSendsNothing) {
    // Rows that say they are longer than their pixels.
    RasterPage padded = BlankPage(642, 1016, CUPS_CSPACE_SRGB, 8);
    // 642 pixels of three bytes make 1926 bytes a row; the header now claims 1932. The rows are
    // resized to match, so the file is complete and the disagreement is between row length and
    // width alone.
    padded.Header.cupsBytesPerLine += 6;
    padded.Rows.resize(static_cast<size_t>(padded.Header.cupsBytesPerLine) * 1016);
    const struct {
        const char* Name;
        RasterPage Page;
        // Part of the message that tells this refusal from the others. The 600 dpi page is 2 x 642
        // by 2 x 1016, a card's true size, so it fails on resolution and not on format; the letter
        // page, 8.5 by 11 inches at 300 dpi, fails on size.
        const char* Says;
    } cases[] = {
        {"600_dpi", BlankPage(1284, 2032, CUPS_CSPACE_SRGB, 8, CUPS_ORDER_CHUNKED, 600),
         "600x600 dpi"},
        {"cmyk", BlankPage(642, 1016, CUPS_CSPACE_CMYK, 8), "CMYK"},
        {"16_bit_rgb", BlankPage(642, 1016, CUPS_CSPACE_RGB, 16), "16-bit RGB"},
        {"banded_rgb", BlankPage(642, 1016, CUPS_CSPACE_RGB, 8, CUPS_ORDER_BANDED), "in planes"},
        {"letter_page", BlankPage(2550, 3300, CUPS_CSPACE_SRGB, 8), "no card of this printer"},
        {"row_size", padded, "page 1: the raster page header is inconsistent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ran r = Apply(Raster({c.Page}));
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(r.Out.empty());
        EXPECT_NE(r.Err.find("ERROR: "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
    // A later page of another size stops the job too.
    const Ran mixed =
        Apply(Raster({RgbPage(front_, true), BlankPage(596, 986, CUPS_CSPACE_SRGB, 8)}));
    EXPECT_EQ(mixed.Status, 1);
    // The first page was good, so empty output shows that it was held back until the second had
    // been looked at. 596 by 986 is the White Border size at 300 dpi, a size the printer has,
    // refused here for differing from page 1.
    EXPECT_TRUE(mixed.Out.empty());
    EXPECT_NE(mixed.Err.find("ERROR: page 2"), std::string::npos) << mixed.Err;
}

TEST_F(Filter, GreyAndBlackRastersPrintAsTheSameGreyInRgb) {
    // A grey ramp across the card, and its RGB twin as a PNG.
    front::Image grey = front::Image::Make(1016, 642, BMF_24BPP);
    RasterPage w = BlankPage(1016, 642, CUPS_CSPACE_SW, 8);
    RasterPage k = BlankPage(1016, 642, CUPS_CSPACE_K, 8);
    for (LONG y = 0; y < 642; ++y) {
        for (LONG x = 0; x < 1016; ++x) {
            // Runs through all 256 greys and wraps: x = 200, y = 20 gives 260, stored as 4. The
            // step of 3 per row makes neighbouring rows differ, so a misplaced row changes the
            // bytes.
            const auto v = static_cast<uint8_t>((x + 3 * y) & 0xFF);
            uint8_t* p = grey.Row(y) + 3 * x;
            // With three equal channels their order in the pixel does not matter.
            p[0] = p[1] = p[2] = v;
            w.Rows[static_cast<size_t>(y) * 1016 + x] = v;
            // K counts ink where SW counts light, so the same grey is stored inverted: v = 4
            // becomes 251, and white is 0.
            k.Rows[static_cast<size_t>(y) * 1016 + x] = static_cast<uint8_t>(255 - v);
        }
    }
    const std::vector<uint8_t> direct =
        printer_.PrintDirect("Card", {Png(grey, "grey.png").string()});
    // Pointers, because a braced list of the pages themselves would copy their pixels.
    for (const RasterPage* page : {&w, &k}) {
        const Ran r = Apply(Raster({*page}));
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Bytes(r), direct);
    }
}

TEST_F(Filter, ABrokenRasterEndsTheJobWithAnErrorAndSendsNoCard) {
    const RasterPage page = RgbPage(front_, true);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        const fs::path whole = Raster({page, page}, compressed);
        const auto size = fs::file_size(whole);
        // Cut in the second page's pixels, and (uncompressed, where the
        // header's place is known) inside its header.
        std::vector<uintmax_t> cuts = {size - 1000};
        if (!compressed) {
            // Sync word (4), first page header (1796), first page's pixels, then 100 bytes into
            // the second header. With 1016 x 642 x 3 = 1956816 bytes of pixels the cut falls at
            // 1958716.
            cuts.push_back(4 + 1796 + page.Rows.size() + 100);
        }
        for (uintmax_t cut : cuts) {
            const fs::path file = tmp_.Path() / "cut.ras";
            // Each cut starts from a fresh copy, so the whole raster stays intact for the next
            // one; overwriting is needed because the previous cut.ras is still there.
            fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
            fs::resize_file(file, cut);
            // With Duplex=None each page is a card of its own, so page 1 is already a complete
            // card when page 2 breaks off. Even so the output must be empty.
            const Ran r = Apply(file, "Duplex=None");
            EXPECT_EQ(r.Status, 1) << cut;
            EXPECT_TRUE(r.Out.empty()) << "no card is sent as complete";
            EXPECT_NE(r.Err.find("ERROR: "), std::string::npos) << r.Err;
        }
    }
    // Nothing is left in the job's folder either.
    for (const auto& entry : fs::directory_iterator(tmp_.Path())) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. The folder is the one TMPDIR names.
        EXPECT_EQ(entry.path().filename().string().rfind("rastertozephra.", 0), std::string::npos)
            << entry.path();
    }
}

TEST_F(Filter, AnEmptyJobPrintsNothingAndSucceeds) {
    const fs::path empty = tmp_.Path() / "empty.ras";
    std::ofstream(empty).close();
    const fs::path noPages = Raster({});
    // Two kinds of nothing: a file of zero bytes, and a raster stream that was opened and closed
    // without a page. Both count as success, unlike the garbage below, which has content that is
    // not raster.
    for (const fs::path& file : {empty, noPages}) {
        const Ran r = Apply(file);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_TRUE(r.Out.empty());
        EXPECT_NE(r.Err.find("INFO: "), std::string::npos);
    }
    const fs::path garbage = tmp_.Path() / "garbage.ras";
    std::ofstream(garbage) << "%PDF-1.4 not a raster";
    const Ran r = Apply(garbage);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("ERROR: the input is not CUPS raster"), std::string::npos) << r.Err;
}

TEST_F(Filter, AChoiceThePrinterDoesNotHaveIsAnErrorAndTheStoredPrinterNeverChanges) {
    // Kept as text and compared at the end, after one refused job and one that printed with other
    // settings: a job's options must stay with that job.
    const std::string before = printer_.Zephra({"--printer", "Card", "settings", "--show"}).Out;
    const Ran bad = Apply(Raster({RgbPage(front_, true)}), "ZephraOvercoat=Sometimes");
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("ERROR: ZephraOvercoat=Sometimes"), std::string::npos) << bad.Err;
    ASSERT_EQ(
        Apply(Raster({RgbPage(front_, true)}), "ZephraFrontFormat=KR ZephraOvercoat=Off").Status,
        0);
    EXPECT_EQ(printer_.Zephra({"--printer", "Card", "settings", "--show"}).Out, before);
}

TEST_F(Filter, ThePpdPassesCupstestppdAndOffersWhatThePrinterHas) {
    const std::string ppd = ReadFileText(ppd_);
    // Each piece is looked for anywhere in the text, so the order of the PPD does not matter. Page
    // sizes are in points: 54.36 mm / 25.4 x 72 = 154.09.
    for (const char* line :
         {"*cupsFilter2: \"application/vnd.cups-raster application/vnd.zephra-card 0 "
          "rastertozephra\"",
          "*PageSize 54.36x86.02mm.Fullbleed/CR-80 Edge to Edge: \"<</PageSize[154.09 243.85]",
          "*PageSize 50.46x83.48mm.Fullbleed/White Border:", "*DefaultResolution: 300dpi",
          "*OpenUI *Duplex/", "*CustomZephraTrack1 True/", "*ParamCustomZephraTrack3 Data/",
          "*ZephraBackFormat KR/"}) {
        EXPECT_NE(ppd.find(line), std::string::npos) << line;
    }
    // A printer without the duplex unit and encoder gets neither option.
    printer_.AddPrinter("Plain", 0x65);
    // Without --output the PPD comes on standard output.
    const std::string plain = printer_.Zephra({"--printer", "Plain", "cups", "ppd"}).Out;
    EXPECT_EQ(plain.find("Duplex"), std::string::npos);
    EXPECT_EQ(plain.find("ZephraTrack"), std::string::npos);
    EXPECT_EQ(plain.find("ZephraBack"), std::string::npos);

    const std::string cupstestppd = FindProgram("cupstestppd");
    if (cupstestppd.empty()) {
        // Leaves the test here; the checks above have already run, and a failure among them still
        // counts.
        GTEST_SKIP() << "cupstestppd is not installed (Debian package cups-client)";
    }
    // It looks for the filter under its root's filter folder.
    const fs::path fakeRoot = tmp_.Path() / "cupsroot";
    const fs::path filterDir = fakeRoot / "usr/lib/cups/filter";
    fs::create_directories(filterDir);
    // copy_file carries the permissions over too, so the copy can be executed like the filter
    // itself.
    fs::copy_file(ZEPHRA_FILTER, filterDir / "rastertozephra");
    // It wants the filter owned by root, which only root can arrange.
    std::vector<std::string> args = {"-R", fakeRoot.string()};
    // For other users the filter checks are waived, and the rest of the PPD is still tested.
    if (::geteuid() != 0) {
        args.insert(args.end(), {"-I", "filters"});
    }
    for (const std::string& text : {ppd, plain}) {
        const fs::path file = tmp_.Path() / "tested.ppd";
        std::ofstream(file) << text;
        // Added for this round and popped after it, so that each run tests one PPD and its status
        // speaks for that one.
        args.push_back(file.string());
        const Ran r = test::Run(cupstestppd, args, tmp_.Path());
        args.pop_back();
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_NE(r.Out.find("PASS"), std::string::npos) << r.Out;
    }
}

// What zephra cups add refuses before it asks anything of CUPS.
TEST_F(Filter, AddRefusesWhatCannotMakeAWorkingQueue) {
    // A root inside a folder others may not enter: lp could not read it.
    const fs::path closed = tmp_.Path() / "closed";
    fs::create_directories(closed);
    // Set explicitly, as the mode a new folder gets depends on the umask. The root named below it
    // need not exist: the closed parent is what stands in the way.
    fs::permissions(closed, fs::perms(0700));
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {"queue_name",
         {"cups", "add", "My Card", "--device-uri", "file:///dev/null"},
         "cannot be a queue name"},
        {"no_device", {"cups", "add", "Card"}, "--device-uri is needed"},
        {"unreachable_root",
         {"--root", (closed / "root").string(), "cups", "add", "Card", "--device-uri",
          "file:///dev/null", "--filter-dir", tmp_.Path().string()},
         "is not open to others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last case brings its own root.
        const Ran r = c.Args[0] == "--root" ? test::Run(ZEPHRA_TOOL, c.Args, tmp_.Path())
                                            : printer_.Zephra(c.Args, false);
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
    // The last case names this folder as --filter-dir, so the refusal must come before a filter is
    // put there.
    EXPECT_FALSE(fs::exists(tmp_.Path() / "rastertozephra"));
}

TEST(OptionTable, EveryChoiceIsDeviceModeFieldsThePrintToolTakes) {
    std::vector<BYTE> record(kFullDevmodeSize);
    // The fields are set in an existing record, so it has to hold valid defaults first.
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(record.data()), u"Card");
    size_t choices = 0;
    for (const cups::TableOption& option : cups::OptionTable({"None", "Gamma 1", "Gamma 2"})) {
        // The first choice is the neutral one. Duplex calls it None, where the other options say
        // Default.
        EXPECT_EQ(option.Choices[0].Keyword, option.Keyword == "Duplex" ? "None" : "Default");
        for (const cups::OptionChoice& choice : option.Choices) {
            ++choices;
            for (const std::string& set : choice.Sets) {
                std::string error;
                // The record is shared, so each setting lands on top of the earlier ones. What is
                // tested is that the field is accepted, not the value it ends up with.
                EXPECT_TRUE(tools::SetDevmodeField(record, set, &error))
                    << option.Keyword << "=" << choice.Keyword << ": " << set << ": " << error;
            }
        }
    }
    // Keeps the test from passing on an empty or shortened table, where the loops would check
    // little or nothing.
    EXPECT_GT(choices, 40u);
}

TEST(OptionTable, TrackValuesAsCupsPassesThem) {
    const struct {
        const char* Value;
        // No value means no data for the track, and is not the same as an empty string: "Custom."
        // with nothing after it must give no value. Braces work with and without the parameter's
        // name.
        std::optional<std::string> Data;
    } cases[] = {
        {"Custom.LOVELACE ADA", "LOVELACE ADA"},
        {"{Data=0042}", "0042"},
        {"{2612}", "2612"},
        {"None", std::nullopt},
        {"Custom.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cups::TrackData(c.Value), c.Data) << c.Value;
    }
}

} // namespace
} // namespace zephra::test
