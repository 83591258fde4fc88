// What printing through CUPS costs over printing with zephra print: the
// filter rastertozephra on a two-page raster job against zephra print of
// the same two pages as images, both whole runs of the programs (opening
// the root, loading the driver, rendering, spooling), on one printer in a
// scratch root. BM_RasterToZephra reports ratio_to_print, its time over
// zephra print's measured in the same iterations; BM_RasterRead is the
// raster reading alone, which is all the filter should add.
#include "platform/engine/front/image.h"
#include "tools/cups/raster_pages.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program, output to /dev/null; its exit status.
int Run(const std::string& program, std::vector<std::string> args, const std::string& input = "") {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (!input.empty()) {
            const int in = ::open(input.c_str(), O_RDONLY);
            ::dup2(in, 0);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A scratch root with a printer, its PPD, the pages as PNG and as raster.
struct Setup {
    fs::path Folder;
    std::string Root, Ppd, Png, Raster;
    Setup() {
        char pattern[] = "/tmp/zephra-cups-bench-XXXXXX";
        Folder = ::mkdtemp(pattern);
        Root = (Folder / "root").string();
        Ppd = (Folder / "Card.ppd").string();
        Png = ZEPHRA_SOURCE_DIR "/examples/front.png";
        Raster = (Folder / "job.ras").string();
        Run(ZEPHRA_TOOL, {"--root", Root, "printer", "add", "Card"});
        Run(ZEPHRA_TOOL, {"--root", Root, "--printer", "Card", "cups", "ppd", "--output", Ppd});
        zephra::front::Image image;
        std::string error;
        zephra::front::LoadPng(Png, &image, &error);
        // As CUPS sends a landscape page: turned onto the portrait sheet.
        cups_page_header2_t h{};
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.cupsWidth = static_cast<unsigned>(image.Height);
        h.cupsHeight = static_cast<unsigned>(image.Width);
        h.cupsColorSpace = CUPS_CSPACE_SRGB;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 24;
        h.cupsBytesPerLine = h.cupsWidth * 3;
        h.NumCopies = 1;
        std::vector<unsigned char> rows(static_cast<size_t>(h.cupsBytesPerLine) * h.cupsHeight);
        for (unsigned r = 0; r < h.cupsHeight; ++r) {
            for (unsigned c = 0; c < h.cupsWidth; ++c) {
                const uint8_t* bgr = image.Row(static_cast<LONG>(c)) + 3 * (image.Width - 1 - r);
                unsigned char* rgb =
                    rows.data() + static_cast<size_t>(r) * h.cupsBytesPerLine + 3 * c;
                rgb[0] = bgr[2];
                rgb[1] = bgr[1];
                rgb[2] = bgr[0];
            }
        }
        const int fd = ::open(Raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
        for (int page = 0; page < 2; ++page) {
            cupsRasterWriteHeader2(r, &h);
            cupsRasterWritePixels(r, rows.data(), static_cast<unsigned>(rows.size()));
        }
        cupsRasterClose(r);
        ::close(fd);
        ::setenv("PPD", Ppd.c_str(), 1);
        ::setenv("TMPDIR", Folder.c_str(), 1);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    // Seconds of one run, or -1 when the program failed.
    double PrintSeconds() const {
        const auto start = Clock::now();
        const int status =
            Run(ZEPHRA_TOOL, {"--root", Root, "--printer", "Card", "print", "--output",
                              (Folder / "print.prn").string(), Png, Png});
        return status == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }
    double FilterSeconds() const {
        const auto start = Clock::now();
        const int status = Run(ZEPHRA_FILTER, {"1", "bench", "job", "1", ""}, Raster);
        return status == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_ZephraPrintBaseline(benchmark::State& state) {
    const Setup& s = Shared();
    for (auto _ : state) {
        const double seconds = s.PrintSeconds();
        if (seconds < 0) {
            state.SkipWithError("zephra print failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ZephraPrintBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_RasterToZephra(benchmark::State& state) {
    const Setup& s = Shared();
    double filter = 0;
    double print = 0;
    for (auto _ : state) {
        const double f = s.FilterSeconds();
        const double p = s.PrintSeconds();
        if (f < 0 || p < 0) {
            state.SkipWithError(f < 0 ? "the filter failed" : "zephra print failed");
            break;
        }
        state.SetIterationTime(f);
        filter += f;
        print += p;
    }
    state.counters["ratio_to_print"] = print > 0 ? filter / print : 0;
}
BENCHMARK(BM_RasterToZephra)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The raster reading and page making alone, in process.
void BM_RasterRead(benchmark::State& state) {
    const Setup& s = Shared();
    zephra::front::Image page = zephra::front::Image::Make(1016, 642, BMF_24BPP);
    std::vector<unsigned char> rgb;
    for (auto _ : state) {
        const int fd = ::open(s.Raster.c_str(), O_RDONLY);
        std::string error;
        auto raster = zephra::cups::RasterStream::Open(fd, &error);
        while (raster && raster->NextPage(&error) == zephra::cups::RasterStream::Next::Page) {
            raster->ReadRows(&rgb, &error);
            const cups_page_header2_t& h = raster->Header();
            zephra::cups::PlaceRows(rgb.data(), h.cupsWidth, h.cupsHeight,
                                    zephra::cups::Placement::Turned, &page);
        }
        raster.reset();
        ::close(fd);
        benchmark::DoNotOptimize(page.Bits.data());
    }
}
BENCHMARK(BM_RasterRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
