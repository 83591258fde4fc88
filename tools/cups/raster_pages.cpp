/*
 * Reads CUPS raster from a file descriptor page by page and lays the pixels on a page image. After
 * Open, each NextPage that reports a page is to be followed by ReadRows, because the position kept
 * in pageEnd_ is what tells a proper end from a cut one. CheckHeader belongs between the two:
 * ReadRows and RowToRgb size and index their buffers by the header. PlaceRaster then chooses how
 * the raster lies on the page, and PlaceRows copies it that way. libcups gets its bytes through
 * the Read callback, which also keeps the error and the byte count that the messages rely on.
 */
#include "tools/cups/raster_pages.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zephra::cups {

namespace {

// One flag for the whole process: once set, every stream fails at its next read, and nothing here
// clears it. It is atomic because Stop may run while another thread reads.
std::atomic<bool> g_stopped{false};

const char* SpaceName(unsigned space) {
    switch (space) {
    case CUPS_CSPACE_W:
        return "grey";
    case CUPS_CSPACE_SW:
        return "sGrey";
    case CUPS_CSPACE_RGB:
        return "RGB";
    case CUPS_CSPACE_SRGB:
        return "sRGB";
    case CUPS_CSPACE_K:
        return "black";
    case CUPS_CSPACE_CMYK:
        return "CMYK";
    case CUPS_CSPACE_CMY:
        return "CMY";
    case CUPS_CSPACE_RGBA:
        return "RGBA";
    case CUPS_CSPACE_ADOBERGB:
        return "Adobe RGB";
    default:
        return "other";
    }
}

// A header's enumerations hold whatever number the file has: read as
// numbers, never as the enumeration (a value outside it is undefined).
unsigned SpaceOf(const cups_page_header2_t& h) {
    // The copy below takes exactly the bytes of an unsigned, so an enumeration of another size
    // must not compile.
    static_assert(sizeof h.cupsColorSpace == sizeof(unsigned));
    unsigned v;
    std::memcpy(&v, &h.cupsColorSpace, sizeof v);
    return v;
}

unsigned OrderOf(const cups_page_header2_t& h) {
    static_assert(sizeof h.cupsColorOrder == sizeof(unsigned));
    unsigned v;
    std::memcpy(&v, &h.cupsColorOrder, sizeof v);
    return v;
}

// Black counts as grey because its layout is the same, one value a pixel. RowToRgb handles its
// reversed sense.
bool IsGrey(unsigned space) {
    return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW || space == CUPS_CSPACE_K;
}

} // namespace

// The width must match exactly, since PlaceRows reads a full page line from each row, while a row
// too many or too few can be cut or left white. For a page of 600 x 1000, a raster of 600 x 1001
// is AsIs, 1000 x 599 is Turned and 601 x 1000 is Unfit.
Placement PlaceRaster(long width, long height, long pageWidth, long pageHeight) {
    // One row more or less is CUPS's rounding of the page size.
    const auto near = [](long a, long b) { return a >= b - 1 && a <= b + 1; };
    if (width == pageWidth && near(height, pageHeight)) {
        return Placement::AsIs;
    }
    if (width == pageHeight && near(height, pageWidth)) {
        return Placement::Turned;
    }
    return Placement::Unfit;
}

// Checks resolution, then pixel format, then sizes, and writes error only when it returns false. A
// row must have its bits rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 in RGB.
// That product is formed in 64 bits so that a huge width cannot wrap to a matching size.
bool CheckHeader(const cups_page_header2_t& h, unsigned resolution, std::string* error) {
    const std::string what = std::to_string(h.cupsBitsPerColor) + "-bit " + SpaceName(SpaceOf(h)) +
                             " at " + std::to_string(h.HWResolution[0]) + "x" +
                             std::to_string(h.HWResolution[1]) + " dpi";
    const std::string wanted = "; the card printer takes 8-bit RGB (or 1 or 8-bit grey) at " +
                               std::to_string(resolution) + " dpi";
    if (h.HWResolution[0] != resolution || h.HWResolution[1] != resolution) {
        *error = "the raster is " + what + wanted;
        return false;
    }
    const bool rgb = (SpaceOf(h) == CUPS_CSPACE_RGB || SpaceOf(h) == CUPS_CSPACE_SRGB) &&
                     h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 24 &&
                     OrderOf(h) == CUPS_ORDER_CHUNKED;
    // The colour order is not tested here: with a single colour, planes and chunks are the same
    // bytes.
    const bool grey = IsGrey(SpaceOf(h)) && (h.cupsBitsPerColor == 8 || h.cupsBitsPerColor == 1) &&
                      h.cupsBitsPerPixel == h.cupsBitsPerColor;
    if (!rgb && !grey) {
        *error = "the raster is " + what + (OrderOf(h) != CUPS_ORDER_CHUNKED ? " in planes" : "") +
                 wanted;
        return false;
    }
    // A row is exactly its pixels: a size that says more is not trusted.
    if (h.cupsWidth == 0 || h.cupsHeight == 0 ||
        h.cupsBytesPerLine !=
            (static_cast<unsigned long long>(h.cupsWidth) * h.cupsBitsPerPixel + 7) / 8) {
        *error = "the raster page header is inconsistent (" + std::to_string(h.cupsWidth) + " x " +
                 std::to_string(h.cupsHeight) + " pixels, " + std::to_string(h.cupsBytesPerLine) +
                 " bytes a row)";
        return false;
    }
    return true;
}

// Expects a header that passed CheckHeader: whatever is not grey is copied as three bytes a pixel.
// rgb must have room for three bytes for each pixel of the width.
void RowToRgb(const cups_page_header2_t& h, const unsigned char* row, unsigned char* rgb) {
    const unsigned width = h.cupsWidth;
    if (!IsGrey(SpaceOf(h))) {
        std::memcpy(rgb, row, static_cast<size_t>(width) * 3);
        return;
    }
    // Grey is white at its top value; black is the other way round.
    const bool black = SpaceOf(h) == CUPS_CSPACE_K;
    for (unsigned x = 0; x < width; ++x) {
        unsigned char v;
        if (h.cupsBitsPerColor == 1) {
            // The leftmost pixel is the highest bit. Pixel 10 is in row[1], shifted down by 7 - 2
            // = 5.
            const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
            // A set bit gives 255 in the grey spaces and 0 in black; a clear bit gives the
            // opposite.
            v = set != black ? 255 : 0;
        } else {
            v = black ? static_cast<unsigned char>(255 - row[x]) : row[x];
        }
        rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
    }
}

// rgb holds rows of width pixels without padding, and page must already have its size and bits.
// The placement must come from PlaceRaster for the same sizes, because the loops read page->Width
// pixels of a row (AsIs) or page->Height (Turned) without checking width.
void PlaceRows(const unsigned char* rgb, long width, long rows, Placement placement,
               front::Image* page) {
    const long pw = page->Width;
    const long ph = page->Height;
    // Missing rows are white paper.
    std::memset(page->Bits.data(), 0xFF, page->Bits.size());
    if (placement == Placement::AsIs) {
        const long n = rows < ph ? rows : ph;
        for (long y = 0; y < n; ++y) {
            const unsigned char* s = rgb + static_cast<size_t>(y) * width * 3;
            uint8_t* d = page->Row(static_cast<LONG>(y));
            for (long x = 0; x < pw; ++x) {
                // The raster has red first and the page image blue first, so the outer two bytes
                // change places.
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
        return;
    }
    // CUPS turned a landscape page a quarter anticlockwise onto the portrait
    // sheet: raster row r is page column pw - 1 - r, raster column c is page
    // row c. Turned back, raster rows beyond the page are cut, missing ones
    // stay white.
    const long n = rows < pw ? rows : pw;
    for (long r = 0; r < n; ++r) {
        const unsigned char* s = rgb + static_cast<size_t>(r) * width * 3;
        // With pw = 600, row 0 goes to column 599. If only 599 rows came, the last one goes to
        // column 1 and column 0 stays white.
        const long px = pw - 1 - r;
        for (long c = 0; c < ph; ++c) {
            uint8_t* d = page->Row(static_cast<LONG>(c)) + 3 * px;
            d[0] = s[3 * c + 2];
            d[1] = s[3 * c + 1];
            d[2] = s[3 * c];
        }
    }
}

// libcups keeps the address of the stream as its callback context, so the object lives on the heap
// and must not move. Opening already reads the first bytes through Read. The descriptor stays the
// caller's: nothing here closes it.
std::unique_ptr<RasterStream> RasterStream::Open(int fd, std::string* error) {
    std::unique_ptr<RasterStream> s(new RasterStream);
    s->fd_ = fd;
    s->raster_ = cupsRasterOpenIO(&RasterStream::Read, s.get(), CUPS_RASTER_READ);
    if (s->raster_ == nullptr) {
        if (s->readError_ != 0) {
            *error = std::string("cannot read the raster: ") + std::strerror(s->readError_);
        } else if (s->delivered_ != 0) {
            *error = "the input is not CUPS raster";
        } else {
            // No byte came and no read failed, so the input was empty. The empty message lets the
            // caller tell this from an error.
            error->clear();
        }
        return nullptr;
    }
    // The bytes used by opening are not part of a page, so input that ends right here is a proper
    // end with no pages.
    s->pageEnd_ = s->delivered_;
    return s;
}

RasterStream::~RasterStream() {
    if (raster_ != nullptr) {
        cupsRasterClose(raster_);
    }
}

void RasterStream::Stop() {
    g_stopped = true;
}

ssize_t RasterStream::Read(void* context, unsigned char* buffer, size_t length) {
    auto* s = static_cast<RasterStream*>(context);
    for (;;) {
        // Tested inside the loop, so that a read interrupted by a signal comes back to this test
        // before it tries again.
        if (g_stopped) {
            s->readError_ = ECANCELED;
            return -1;
        }
        const ssize_t n = ::read(s->fd_, buffer, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            s->readError_ = errno;
            return -1;
        }
        // At the end of the input n is 0: the count stays the same and libcups is told that
        // nothing is left.
        s->delivered_ += static_cast<unsigned long long>(n);
        return n;
    }
}

// A read error is looked at first, because a failed read may also have left part of a header
// counted.
RasterStream::Next RasterStream::NextPage(std::string* error) {
    if (cupsRasterReadHeader2(raster_, &header_) != 0) {
        return Next::Page;
    }
    // libcups says the same for the end and for a header cut short; bytes
    // after the last page tell them apart.
    if (readError_ != 0) {
        *error = std::string("cannot read the raster: ") + std::strerror(readError_);
        return Next::Broken;
    }
    if (delivered_ > pageEnd_) {
        *error = "the raster ends inside a page header";
        return Next::Broken;
    }
    return Next::End;
}

// Leaves rgb with cupsWidth * cupsHeight * 3 bytes, top row first. When it fails at row y, the
// rows before y are already converted and the rest are not filled from the raster.
bool RasterStream::ReadRows(std::vector<unsigned char>* rgb, std::string* error) {
    const cups_page_header2_t& h = header_;
    rgb->resize(static_cast<size_t>(h.cupsWidth) * h.cupsHeight * 3);
    std::vector<unsigned char> row(h.cupsBytesPerLine);
    for (unsigned y = 0; y < h.cupsHeight; ++y) {
        if (cupsRasterReadPixels(raster_, row.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
            *error = readError_ != 0
                         ? std::string("cannot read the raster: ") + std::strerror(readError_)
                         : "the raster ends at row " + std::to_string(y) + " of " +
                               std::to_string(h.cupsHeight) + " of the page";
            return false;
        }
        RowToRgb(h, row.data(), rgb->data() + static_cast<size_t>(y) * h.cupsWidth * 3);
    }
    // Moved only after a whole page. If the rows of a page were skipped, the end of the input
    // after it would be reported as a broken header.
    pageEnd_ = delivered_;
    return true;
}

} // namespace zephra::cups
