// draw_card: draws one card through the drawing front, as an application
// would, and writes the two page bitmaps the rendering module keeps for the
// side as PNG files, so that a person can see where each drawing went:
//
//   card_colour.png  the colour page (dye panels): the band, the photo and
//                    the grey text
//   card_resin.png   the resin black layer: the black name and the barcode
//
// The magnetic stripe text is not drawn at all; the driver keeps it for the
// encoder, and the program prints what it kept. The card is then sent, so
// the printer's job is written too (to a file port in a temporary
// installation root, which is removed at the end).
//
// Usage: draw_card [output-folder]   (default: the current folder)
#include "common/devmode.h"
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/front/dc.h"
#include "platform/engine/loader.h"
#include "platform/spooler/install.h"
#include "platform/spooler/job.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/store.h"
#include "render/device/pdev.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zephra;

namespace {

constexpr const char* kPrinter = "Zephra";
constexpr const char* kFont = "DejaVu Sans";

// A made-up portrait: a soft background, a face and shoulders in many
// colours, so that the driver treats it as a picture.
front::Image MakePhoto(LONG cx, LONG cy) {
    front::Image image = front::Image::Make(cx, cy, BMF_24BPP);
    for (LONG y = 0; y < cy; ++y) {
        uint8_t* row = image.Row(y);
        for (LONG x = 0; x < cx; ++x) {
            const double fx = (x - cx / 2.0) / (cx / 2.0);
            const double head = std::hypot(fx / 0.45, (y - cy * 0.38) / (cy * 0.24));
            const double body = std::hypot(fx / 0.9, (y - cy * 1.05) / (cy * 0.42));
            uint8_t b = static_cast<uint8_t>(200 - y * 60 / cy);
            uint8_t g = static_cast<uint8_t>(170 + x * 40 / cx);
            uint8_t r = static_cast<uint8_t>(120 + y * 50 / cy);
            if (head < 1.0) {
                b = static_cast<uint8_t>(130 + 40 * head);
                g = static_cast<uint8_t>(160 + 30 * head);
                r = static_cast<uint8_t>(225 - 20 * head);
            } else if (body < 1.0) {
                b = static_cast<uint8_t>(90 + 60 * body);
                g = static_cast<uint8_t>(60 + 30 * body);
                r = static_cast<uint8_t>(40 + 20 * body);
            }
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return image;
}

// A 1-bit barcode: index 1 is black in its colour table.
front::Image MakeBarcode(LONG cx, LONG cy) {
    front::Image image = front::Image::Make(cx, cy, BMF_1BPP);
    image.Palette = {0xFFFFFF, 0x000000};
    const char* pattern = "1101001000011010011001100110110011001101100110011001";
    const LONG bars = static_cast<LONG>(std::char_traits<char>::length(pattern));
    for (LONG y = 0; y < cy; ++y) {
        uint8_t* row = image.Row(y);
        for (LONG x = 0; x < cx; ++x) {
            if (pattern[x * bars / cx] == '1') {
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return image;
}

// A temporary installation root with the driver and one printer on a file
// port; removed with the object.
class TempInstallation {
  public:
    bool Make(std::string* error) {
        std::string pattern = (fs::temp_directory_path() / "zephra-draw-card-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            *error = "cannot make a temporary folder";
            return false;
        }
        root_ = pattern;
        spooler::Store::ResetShared();
        base::SetInstallRoot(root_);
        spooler::Store* store = spooler::Store::Shared();
        if (store == nullptr) {
            *error = "cannot open the printer store under " + root_.string();
            return false;
        }
        return spooler::InstallDriver(*store, spooler::DefaultDriverSource(), {}, error) &&
               spooler::AddPrinter(*store, kPrinter, (root_ / "card.prn").string(), error);
    }
    ~TempInstallation() {
        if (root_.empty()) {
            return;
        }
        spooler::Store::ResetShared();
        base::SetInstallRoot({});
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& Root() const { return root_; }

  private:
    fs::path root_;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "draw_card: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: draw_card [output-folder]\n");
        return 2;
    }
    const fs::path out = argc == 2 ? fs::path(argv[1]) : fs::current_path();
    std::error_code ec;
    if (!fs::is_directory(out, ec)) {
        return Fail("no such folder: " + out.string());
    }

    std::string error;
    TempInstallation installation;
    if (!installation.Make(&error)) {
        return Fail(error);
    }
    auto driver = spooler::Store::Shared()->GetDriver(spooler::kDriverName);
    if (!driver) {
        return Fail("the driver was not installed");
    }
    auto module = engine::DriverModule::Load(driver->DriverPath, &error);
    if (!module) {
        return Fail(error);
    }
    HANDLE printer = spooler::OpenPrinterHandle(kPrinter);
    if (printer == nullptr) {
        return Fail("cannot open the printer");
    }
    int status = 0;
    {
        engine::DeviceOptions options;
        options.DriverPath = base::ToUtf16(driver->DriverPath);
        options.DataFile = base::ToUtf16(driver->DataFile);
        options.Printer = printer;
        options.DeviceName = base::ToUtf16(kPrinter);
        // The driver's defaults: a CR-80 card in landscape, black resin
        // except in colour pictures on the front.
        std::vector<BYTE> devmode(kFullDevmodeSize);
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(devmode.data()), u"Zephra");
        auto device = engine::Device::Enable(*module, options,
                                             reinterpret_cast<DEVMODEW*>(devmode.data()), &error);
        std::unique_ptr<front::DeviceContext> dc;
        if (device) {
            dc = front::DeviceContext::Create(*device, &error);
        }
        if (!dc) {
            status = Fail(error);
        } else if (spooler::StartJob(printer, u"Member card", &error) == 0) {
            status = Fail(error);
        } else if (!dc->StartDoc(u"Member card") || !dc->StartPage()) {
            status = Fail("the driver refused to start the card (error " +
                          std::to_string(EngGetLastError()) + ")");
            spooler::EndJob(printer);
        } else {
            // Each drawing is reported when the driver refuses it, so that a
            // missing part of the card does not go unnoticed.
            auto drawn = [&](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "draw_card: could not draw %s (error %u)\n", what,
                                 static_cast<unsigned>(EngGetLastError()));
                    status = 1;
                }
            };
            // Coloured bands: colour only, and they clear any resin under them.
            drawn(dc->FillRect(RECTL{0, 0, 1016, 120}, 0x1F5FA8), "the top band");
            drawn(dc->FillRect(RECTL{0, 600, 1016, 642}, 0xE8A317), "the bottom band");
            drawn(dc->Text(40, 30, "TOVALEN MEMBER", kFont, 56, 0xFFFFFF), "the title");
            // A photo of many colours: colour only.
            drawn(dc->DrawImage(40, 160, MakePhoto(260, 320)), "the photo");
            // The holder's name in pure black: resin.
            drawn(dc->Text(340, 180, "JANE DOE", kFont, 72, 0x000000), "the name");
            // A dark grey line: not pure black, so colour.
            drawn(dc->Text(340, 290, "Member since 2026", kFont, 36, 0x404040), "the grey line");
            // A black-and-white barcode: resin.
            drawn(dc->DrawImage(340, 400, MakeBarcode(560, 120)), "the barcode");
            // Magnetic stripe data: kept for the encoder, not drawn.
            const bool drawn1 = dc->Text(340, 540, "~1JANE DOE", kFont, 30, 0x000000);
            const bool drawn2 = dc->Text(340, 560, "${2123456789}$", kFont, 30, 0x000000);

            // The driver's record holds the resin layer; this program looks
            // at it only to write it out.
            const auto* pdev = reinterpret_cast<const CardPdev*>(device->Pdev());
            const std::string colourPng = (out / "card_colour.png").string();
            const std::string resinPng = (out / "card_resin.png").string();
            if (status != 0) {
                // Reported above.
            } else if (!front::WritePng(dc->Surface(), colourPng, &error) ||
                       pdev->BlackSurfObj == nullptr ||
                       !front::WritePng(pdev->BlackSurfObj, resinPng, &error)) {
                status = Fail(error.empty() ? "the driver has no resin layer" : error);
            } else {
                std::printf("wrote %s (colour page)\n", colourPng.c_str());
                std::printf("wrote %s (resin black layer)\n", resinPng.c_str());
                for (int t = 0; t < 3; ++t) {
                    if (pdev->TrackData[t] != nullptr) {
                        std::printf("kept for magnetic track %d: %s\n", t + 1, pdev->TrackData[t]);
                    }
                }
                if (drawn1 || drawn2) {
                    std::printf("note: stripe text was drawn (no encoder on this printer?)\n");
                }
                if (!dc->SendPage() || !dc->EndDoc()) {
                    status = Fail("the card could not be sent (error " +
                                  std::to_string(EngGetLastError()) + ")");
                }
            }
            // The job is delivered, or its spool file dropped, either way.
            const spooler::DeliveryResult job = spooler::EndJob(printer);
            if (status == 0 && job.Ok) {
                std::printf("the printer's job: %ju bytes\n", static_cast<uintmax_t>(job.Bytes));
            } else if (status == 0) {
                status = Fail(job.Message);
            }
        }
    }
    spooler::ClosePrinterHandle(printer);
    return status;
}
