// CUPS raster of the fuzzer's bytes through the filter's raster reader, as
// rastertozephra reads a job: each page's header checked against the
// driver's resolution, placed on a card page either way round, its rows
// read and laid on the page.
#include "platform/engine/front/image.h"
#include "tools/cups/raster_pages.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// libcups allocates a page's row buffers from its header (up to twice 4 GB
// of bytes a row) before the header is handed to anyone who could refuse
// it; calloc's untouched pages cost no memory, and the reader refuses the
// page next. libFuzzer's default limit, the RSS limit, would report each
// such header as a fault of ours, so this harness allows allocations of
// that size (libFuzzer reads the flags after this call).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char limit[] = "-malloc_limit_mb=10240";
    args.assign(*argv, *argv + *argc);
    args.push_back(limit);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("raster", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        written += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    using zephra::cups::RasterStream;
    std::string error;
    if (auto raster = RasterStream::Open(fd, &error)) {
        // The edge-to-edge card, landscape.
        const long pageW = 1016;
        const long pageH = 642;
        zephra::front::Image page = zephra::front::Image::Make(pageW, pageH, BMF_24BPP);
        std::vector<unsigned char> rgb;
        while (raster->NextPage(&error) == RasterStream::Next::Page) {
            const cups_page_header2_t& h = raster->Header();
            if (!zephra::cups::CheckHeader(h, 300, &error)) {
                break;
            }
            const auto placement =
                zephra::cups::PlaceRaster(h.cupsWidth, h.cupsHeight, pageW, pageH);
            if (placement == zephra::cups::Placement::Unfit || !raster->ReadRows(&rgb, &error)) {
                break;
            }
            zephra::cups::PlaceRows(rgb.data(), h.cupsWidth, h.cupsHeight, placement, &page);
        }
    }
    ::close(fd);
    return 0;
}
