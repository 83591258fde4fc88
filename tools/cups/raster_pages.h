// CUPS raster in, card pages out: reads the raster stream with libcups and
// turns each page into a 24-bit bitmap of the driver's page, as the
// drawing front takes it.
//
// What CUPS may send is checked against what converts exactly: 8-bit RGB
// (or sRGB) in chunked order, and 1 or 8-bit grey or black, which become
// the same RGB grey; anything else, and a resolution other than the
// card's, is refused with a message. A page one row short or long (as
// CUPS's image filters make them) is padded with white or cut; a page in
// the other orientation is turned a quarter to the device's page, the way
// back of CUPS's own turn of a landscape page onto the portrait sheet.
#pragma once

#include "platform/engine/front/image.h"

#include <cups/raster.h>
#include <memory>
#include <string>

namespace zephra::cups {

// How a raster page lies on the device's page.
enum class Placement { AsIs, Turned, Unfit };

// Where a raster page of width x height goes on a device page.
Placement PlaceRaster(long width, long height, long pageWidth, long pageHeight);

// Whether a page header is one the filter can turn into pixels exactly;
// otherwise a message saying what it is and what is wanted.
bool CheckHeader(const cups_page_header2_t& h, unsigned resolution, std::string* error);

// One raster row (header's format) as red, green, blue bytes.
void RowToRgb(const cups_page_header2_t& h, const unsigned char* row, unsigned char* rgb);

// The raster rows (width x rows red, green, blue bytes, top row first)
// placed on a 24-bit page image of pageWidth x pageHeight.
void PlaceRows(const unsigned char* rgb, long width, long rows, Placement placement,
               front::Image* page);

class RasterStream {
  public:
    // Reads the stream on fd (not closed here). NULL with no message for an
    // empty input (a job with nothing to print); NULL and a message when
    // the input is not CUPS raster.
    static std::unique_ptr<RasterStream> Open(int fd, std::string* error);
    ~RasterStream();
    RasterStream(const RasterStream&) = delete;
    RasterStream& operator=(const RasterStream&) = delete;

    enum class Next { Page, End, Broken };
    // The next page's header: Page, End at the clean end of the stream, or
    // Broken (with a message) when the stream stops inside a header.
    Next NextPage(std::string* error);
    const cups_page_header2_t& Header() const { return header_; }

    // The current page's rows as red, green, blue bytes (cupsWidth x
    // cupsHeight x 3). False and a message when the stream ends early.
    bool ReadRows(std::vector<unsigned char>* rgb, std::string* error);

    // Whether the reader was stopped (the job cancelled): reads then fail.
    static void Stop();

  private:
    RasterStream() = default;
    static ssize_t Read(void* context, unsigned char* buffer, size_t length);

    int fd_ = -1;
    cups_raster_t* raster_ = nullptr;
    cups_page_header2_t header_{};
    unsigned long long delivered_ = 0; // bytes handed to libcups
    unsigned long long pageEnd_ = 0;   // delivered_ when the last page was read
    int readError_ = 0;
};

} // namespace zephra::cups
