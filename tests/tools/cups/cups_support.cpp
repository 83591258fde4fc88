/*
 * Builds CUPS raster pages in memory, writes them to files, runs the command line tool on a root
 * of its own and reads back the printer stream. A page is a header and its rows, whose size
 * follows from the header, so a change of height must touch both. The printer helpers go through
 * one call that puts the root before the arguments and reports a failed run to the test. They pass
 * data to the tool through files in one folder, some with fixed names, so calls that share a
 * folder must not overlap.
 */
#include "tests/tools/cups/cups_support.h"

#include "tests/support/run_program.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace zephra::test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFileBytes(const fs::path& file) {
    const std::string text = ReadFileText(file);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders come last, so a match in PATH wins, and programs there are found even
    // when PATH leaves them out.
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

namespace {

cups_page_header2_t Header(unsigned width, unsigned height, unsigned space, unsigned bits,
                           unsigned order, unsigned resolution) {
    cups_page_header2_t h{};
    h.HWResolution[0] = h.HWResolution[1] = resolution;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsColorSpace = static_cast<cups_cspace_t>(space);
    h.cupsColorOrder = static_cast<cups_order_t>(order);
    h.cupsBitsPerColor = bits;
    const unsigned colours = space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB ? 3
                             : space == CUPS_CSPACE_CMYK                           ? 4
                                                                                   : 1;
    h.cupsBitsPerPixel = order == CUPS_ORDER_CHUNKED ? bits * colours : bits;
    // Rounds a row up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2 bytes.
    h.cupsBytesPerLine = (width * h.cupsBitsPerPixel + 7) / 8;
    if (order == CUPS_ORDER_BANDED) {
        // In banded order each colour has its own rounded-up run within the line, so the rounding
        // comes before the multiplication: 13 pixels of 1-bit CMYK take 4 * 2 = 8 bytes, not the 7
        // that 52 packed bits would.
        h.cupsBytesPerLine *= colours;
    }
    h.cupsPageSize[0] = static_cast<float>(width * 72.0 / resolution);
    h.cupsPageSize[1] = static_cast<float>(height * 72.0 / resolution);
    // The whole-number size drops the fraction: 1000 pixels at 300 dpi are 240 points, 1001 are
    // 240.24 and also give 240.
    h.PageSize[0] = static_cast<unsigned>(h.cupsPageSize[0]);
    h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[1]);
    h.NumCopies = 1;
    return h;
}

} // namespace

// Turned, the raster swaps the image's sides, and its top row is the image's right column read
// downwards. An image 4 wide and 3 high gives 3 by 4, with raster row 0, column 2 taken from x =
// 3, y = 2.
RasterPage RgbPage(const front::Image& image, bool turned) {
    const auto w = static_cast<unsigned>(turned ? image.Height : image.Width);
    const auto h = static_cast<unsigned>(turned ? image.Width : image.Height);
    RasterPage page;
    page.Header = Header(w, h, CUPS_CSPACE_SRGB, 8, CUPS_ORDER_CHUNKED, 300);
    page.Rows.resize(static_cast<size_t>(page.Header.cupsBytesPerLine) * h);
    for (unsigned r = 0; r < h; ++r) {
        for (unsigned c = 0; c < w; ++c) {
            // Turned: raster row r is image column width - 1 - r.
            const LONG x = turned ? image.Width - 1 - static_cast<LONG>(r) : static_cast<LONG>(c);
            const LONG y = turned ? static_cast<LONG>(c) : static_cast<LONG>(r);
            const uint8_t* bgr = image.Row(y) + 3 * x;
            uint8_t* rgb =
                page.Rows.data() + static_cast<size_t>(r) * page.Header.cupsBytesPerLine + 3 * c;
            // The image holds blue first, the raster red first.
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
    }
    return page;
}

// Cuts the page or extends it with 0xFF bytes, which are white in RGB. The page size in points
// stays as it was.
RasterPage WithRows(RasterPage page, long rows) {
    page.Rows.resize(static_cast<size_t>(page.Header.cupsBytesPerLine) * rows, 0xFF);
    page.Header.cupsHeight = static_cast<unsigned>(rows);
    return page;
}

RasterPage BlankPage(unsigned width, unsigned height, unsigned space, unsigned bitsPerColor,
                     unsigned order, unsigned resolution) {
    RasterPage page;
    page.Header = Header(width, height, space, bitsPerColor, order, resolution);
    // Every byte is 0x80, a middle value at 8 bits per colour; at 1 bit it sets the first of each
    // eight bits.
    page.Rows.assign(static_cast<size_t>(page.Header.cupsBytesPerLine) * height, 0x80);
    return page;
}

void WriteRaster(const fs::path& file, const std::vector<RasterPage>& pages, bool compressed) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << file;
    cups_raster_t* r =
        cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    ASSERT_NE(r, nullptr);
    for (const RasterPage& p : pages) {
        cups_page_header2_t h = p.Header;
        ASSERT_NE(cupsRasterWriteHeader2(r, &h), 0u);
        // A page without rows is written as its header alone.
        if (!p.Rows.empty()) {
            ASSERT_EQ(cupsRasterWritePixels(r, const_cast<unsigned char*>(p.Rows.data()),
                                            static_cast<unsigned>(p.Rows.size())),
                      p.Rows.size());
        }
    }
    // Closing the raster stream leaves the descriptor open, so it is closed separately, after the
    // stream is done with it.
    cupsRasterClose(r);
    ::close(fd);
}

front::Image WhiteFrom(front::Image image, long from) {
    for (long y = from; y < image.Height; ++y) {
        // Covers the three bytes of each pixel and leaves any row padding alone.
        std::memset(image.Row(static_cast<LONG>(y)), 0xFF, static_cast<size_t>(image.Width) * 3);
    }
    return image;
}

CardPrinterRoot::CardPrinterRoot(const fs::path& folder)
    : folder_(folder), root_(folder / "root") {}

Ran CardPrinterRoot::Zephra(std::vector<std::string> args, bool mustWork) const {
    args.insert(args.begin(), {"--root", root_.string()});
    Ran r = Run(ZEPHRA_TOOL, args, folder_);
    if (mustWork) {
        // After the insertion args[2] is the caller's first argument, so a call that must work
        // needs at least one.
        EXPECT_EQ(r.Status, 0) << "zephra " << args[2] << ": " << r.Err << r.Out;
    }
    return r;
}

void CardPrinterRoot::AddPrinter(const std::string& name, std::optional<int> modelFlags) const {
    Zephra({"printer", "add", name, "--port", (folder_ / (name + ".direct.prn")).string()});
    if (!modelFlags) {
        return;
    }
    // The printer's model lives in its stored device settings, the private
    // part of a record as the settings dialogs store it.
    const fs::path record = folder_ / "model.devmode";
    Zephra({"--printer", name, "settings", "--set", "ModelFlags=" + std::to_string(*modelFlags),
            "--out", record.string()});
    const std::vector<uint8_t> bytes = ReadFileBytes(record);
    // The 676 bytes are a public part of 220 and the private part of 456, which alone is stored.
    ASSERT_EQ(bytes.size(), 676u);
    const fs::path stored = folder_ / "model.private";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(stored, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()) + 220, 456);
    Zephra({"printer", "set-data", name, "Private devmode", "--binary", stored.string()});
}

std::vector<uint8_t> CardPrinterRoot::PrintDirect(const std::string& printer,
                                                  const std::vector<std::string>& args) const {
    const fs::path out = folder_ / "direct.prn";
    std::vector<std::string> all = {"--printer", printer, "print", "--output", out.string()};
    all.insert(all.end(), args.begin(), args.end());
    Zephra(all);
    return ReadFileBytes(out);
}

inspect::StreamReport Inspect(const std::vector<uint8_t>& bytes) {
    inspect::StreamReport report = inspect::InspectStream(bytes);
    EXPECT_TRUE(report.Ok()) << (report.Faults.empty() ? "" : report.Faults[0].Message);
    return report;
}

bool HasCommand(const inspect::StreamReport& report, const std::string& command) {
    for (const inspect::Card& card : report.Cards) {
        for (const inspect::Side& side : card.Sides) {
            for (const inspect::Command& c : side.Head.Commands) {
                // Name and parameter are compared as one joined text, so a command that has a
                // parameter is not found by its name alone.
                if (c.Name + c.Parameter == command) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace zephra::test
