// Whole two-sided YMCK cards from images to bytes, as zephra print makes
// them: the installed rendering module loaded by the engine, a device
// context drawing the front design dot for dot (DrvCopyBits) and the back
// design scaled (DrvStretchBlt), and the page flow producing and writing
// both sides. Reported as cards per second and as a ratio to copying the two
// pages' bytes once, measured in the same run.
//
// FlowTwoSidedDrawing is the same card drawn but never sent, to show what
// it costs besides producing and writing its sides.
//
// FlowDocumentMemory prints a 200-card document and reports the pool's peak
// against a 10-card one: the driver holds at most one card at a time, so
// the two peaks must be the same.
#include "common/devmode.h"
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/front/dc.h"
#include "platform/engine/front/image.h"
#include "platform/engine/loader.h"
#include "platform/engine/pool.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/sink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using namespace zephra;
namespace fs = std::filesystem;

// A printer in a private installation root, its driver loaded, one device
// context open on it with a two-sided YMCK record.
class Printer {
  public:
    bool Open() {
        std::string pattern = (fs::temp_directory_path() / "zephra-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return Fail("no temporary folder");
        }
        root_ = pattern;
        spooler::Store::ResetShared();
        base::SetInstallRoot(root_);
        spooler::Store* store = spooler::Store::Shared();
        std::string error;
        if (store == nullptr || !spooler::InstallDriver(*store, ZEPHRA_DRIVER_DIR, {}, &error) ||
            !spooler::AddPrinter(*store, "Zephra", (root_ / "card.prn").string(), &error)) {
            return Fail("cannot install the printer: " + error);
        }
        handle_ = spooler::OpenPrinterHandle("Zephra", store);
        spooler::InstallSink(handle_, &sink_);
        auto driver = store->GetDriver(spooler::kDriverName);
        module_ = engine::DriverModule::Load(driver->DriverPath, &error);
        if (!module_) {
            return Fail(error);
        }
        std::vector<BYTE> record(kFullDevmodeSize);
        auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
        SetDevmodeDefaults(dm, u"Zephra");
        PrivateDevmode* p = PrivatePart(dm);
        p->ModelFlags |= kModelDuplexUnit;
        p->ColourFormat[0] = kFormatYmck; // YMCK on both sides
        p->ColourFormat[1] = kFormatYmck;
        dm->dmDuplex = DMDUP_HORIZONTAL;
        engine::DeviceOptions options;
        options.DriverPath = base::ToUtf16(driver->DriverPath);
        options.DataFile = base::ToUtf16(driver->DataFile);
        options.Printer = handle_;
        options.DeviceName = u"Zephra";
        device_ = engine::Device::Enable(*module_, options, dm, &error);
        if (!device_) {
            return Fail(error);
        }
        dc_ = front::DeviceContext::Create(*device_, &error);
        if (!dc_) {
            return Fail(error);
        }
        const fs::path examples = fs::path(ZEPHRA_SOURCE_DIR) / "examples";
        if (!front::LoadImageFile((examples / "front.png").string(), &front_, &error) ||
            !front::LoadImageFile((examples / "back.png").string(), &back_, &error)) {
            return Fail(error);
        }
        return true;
    }

    ~Printer() {
        dc_.reset();
        device_.reset();
        module_.reset();
        if (handle_ != nullptr) {
            spooler::InstallSink(handle_, nullptr);
            spooler::ClosePrinterHandle(handle_);
        }
        spooler::Store::ResetShared();
        std::error_code ec;
        if (!root_.empty()) {
            fs::remove_all(root_, ec);
        }
    }

    // One card: the front drawn at its own size, the back scaled.
    bool Card() { return DrawFront() && dc_->SendPage() && DrawBack() && dc_->SendPage(); }

    // A card's two pages started and drawn but never sent: what a card
    // costs besides producing and writing its sides.
    bool Drawing() { return DrawFront() && DrawBack(); }

    bool DrawFront() { return dc_->StartPage() && dc_->DrawImage(0, 0, front_); }
    bool DrawBack() {
        const LONG w = static_cast<LONG>(device_->Caps().ulHorzRes);
        const LONG h = static_cast<LONG>(device_->Caps().ulVertRes);
        return dc_->StartPage() &&
               dc_->StretchImage({0, 0, w, h}, {0, 0, back_.Width, back_.Height}, back_, HALFTONE);
    }

    front::DeviceContext& Dc() { return *dc_; }
    spooler::RecordingSink& Sink() { return sink_; }
    size_t PageBytes() { return dc_->Surface()->cjBits; }
    const std::string& Error() const { return error_; }

  private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    fs::path root_;
    HANDLE handle_ = nullptr;
    spooler::RecordingSink sink_;
    std::unique_ptr<engine::DriverModule> module_;
    std::unique_ptr<engine::Device> device_;
    std::unique_ptr<front::DeviceContext> dc_;
    front::Image front_;
    front::Image back_;
    std::string error_;
};

// Seconds to copy the bytes of a card's two pages once: the least a
// renderer must touch.
double PageCopySeconds(size_t pageBytes) {
    std::vector<uint8_t> from(pageBytes * 2, 0x5A);
    std::vector<uint8_t> to(pageBytes * 2);
    double best = 1e9;
    for (int run = 0; run < 50; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

// Cards made by step, timed one at a time against copying their pages.
void TimeCards(benchmark::State& state, bool (Printer::*step)()) {
    Printer printer;
    if (!printer.Open()) {
        state.SkipWithError(printer.Error().c_str());
        return;
    }
    const double copy = PageCopySeconds(printer.PageBytes());
    if (!printer.Dc().StartDoc(u"bench")) {
        state.SkipWithError("the driver did not start the document");
        return;
    }
    double cardSeconds = 0;
    // Every card is the same: its bytes are counted once, since copying
    // them out of the sink for every card would fault a fresh block of
    // pages in between the timed cards.
    size_t bytes = 0;
    bool counted = false;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!(printer.*step)()) {
            state.SkipWithError("a card failed");
            break;
        }
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        cardSeconds += d.count();
        state.PauseTiming();
        if (!counted) {
            bytes = printer.Sink().Bytes().size();
            counted = true;
        }
        printer.Sink().Clear();
        state.ResumeTiming();
    }
    printer.Dc().EndDoc();
    const double perCard = cardSeconds / static_cast<double>(state.iterations());
    state.counters["cards_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_page_copy"] = perCard / copy;
    state.counters["bytes_per_card"] = static_cast<double>(bytes);
}
void FlowTwoSidedCard(benchmark::State& state) {
    TimeCards(state, &Printer::Card);
}
// The least of the repetitions, the figure to compare.
double Least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

BENCHMARK(FlowTwoSidedCard)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Least);

// The same two pages drawn through the driver's hooks and the engine, their
// sides never produced: the part of a card outside the side imaging and
// the writing of its bytes.
void FlowTwoSidedDrawing(benchmark::State& state) {
    TimeCards(state, &Printer::Drawing);
}
BENCHMARK(FlowTwoSidedDrawing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Least);

// The pool's peak over a document of n cards, from the start of the
// document to its end.
size_t PeakOverDocument(Printer& printer, int cards, bool* ok) {
    engine::ResetPoolCounters();
    *ok = printer.Dc().StartDoc(u"memory");
    for (int i = 0; *ok && i < cards; ++i) {
        *ok = printer.Card();
        printer.Sink().Clear();
    }
    *ok = printer.Dc().EndDoc() && *ok;
    return engine::GetPoolStats().PeakBytes;
}

void FlowDocumentMemory(benchmark::State& state) {
    Printer printer;
    if (!printer.Open()) {
        state.SkipWithError(printer.Error().c_str());
        return;
    }
    size_t small = 0;
    size_t large = 0;
    for (auto _ : state) {
        bool ok10 = false;
        bool ok200 = false;
        small = PeakOverDocument(printer, 10, &ok10);
        large = PeakOverDocument(printer, 200, &ok200);
        if (!ok10 || !ok200) {
            state.SkipWithError("a card failed");
            return;
        }
    }
    state.counters["peak_bytes_10_cards"] = static_cast<double>(small);
    state.counters["peak_bytes_200_cards"] = static_cast<double>(large);
    state.counters["growth_bytes"] = static_cast<double>(large) - static_cast<double>(small);
}
BENCHMARK(FlowDocumentMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
