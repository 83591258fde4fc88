// What the CUPS tests share: raster streams written with libcups, a card
// printer set up in a test root with the tools a user runs, programs run
// with their output collected, and spool streams read back.
#pragma once

#include "platform/engine/front/image.h"
#include "tests/support/run_program.h"
#include "tools/readback/stream.h"

#include <cups/raster.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephra::test {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);

// A program on PATH (or in /usr/sbin, /sbin), or empty.
std::string FindProgram(const std::string& name);

using Ran = ProgramResult;
// Runs program (absolute path) with args, output to files in scratch.
inline Ran Run(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& scratch) {
    return RunCaptured(program, args, scratch);
}

// One raster page: its header fields and its rows (cupsBytesPerLine each).
struct RasterPage {
    cups_page_header2_t Header{};
    std::vector<uint8_t> Rows;
};

// 8-bit RGB (chunked) at 300 dpi of an image's pixels; turned: the way
// CUPS lays a landscape page onto a portrait sheet (a quarter
// anticlockwise), so the filter has to turn it back.
RasterPage RgbPage(const front::Image& image, bool turned = false);
// The page with rows cut off its end or white rows added.
RasterPage WithRows(RasterPage page, long rows);
// A header of any format with zeroed rows, for refusals.
RasterPage BlankPage(unsigned width, unsigned height, unsigned space, unsigned bitsPerColor,
                     unsigned order = CUPS_ORDER_CHUNKED, unsigned resolution = 300);

// Writes the pages as a raster stream (compressed or not).
void WriteRaster(const std::filesystem::path& file, const std::vector<RasterPage>& pages,
                 bool compressed = false);

// The image with every row from `from` on white.
front::Image WhiteFrom(front::Image image, long from);

// A test root with a zephra printer set up as a user would: the printer
// added, its stored device settings given a model (ModelFlags) when asked.
class CardPrinterRoot {
  public:
    explicit CardPrinterRoot(const std::filesystem::path& folder);
    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& Folder() const { return folder_; }
    // zephra --root ROOT args...; fails the test when it fails.
    Ran Zephra(std::vector<std::string> args, bool mustWork = true) const;
    void AddPrinter(const std::string& name, std::optional<int> modelFlags = std::nullopt) const;
    // zephra print --printer NAME --output FILE args...
    std::vector<uint8_t> PrintDirect(const std::string& printer,
                                     const std::vector<std::string>& args) const;

  private:
    std::filesystem::path folder_;
    std::filesystem::path root_;
};

// Reads a spool stream back; the test fails on faults.
inspect::StreamReport Inspect(const std::vector<uint8_t>& bytes);
// Whether any header of the stream has the command (",NAME" + parameter,
// as "OVROFF" or "NOC3").
bool HasCommand(const inspect::StreamReport& report, const std::string& command);

} // namespace zephra::test
