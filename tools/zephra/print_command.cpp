// zephra print: prints one document on the printer's driver, as an
// application would. Each input is a page (one card side): an image, or a
// job file whose pages are drawn operation by operation. The pages are drawn
// through a device context on the driver loaded by the engine, so the
// driver's hooks, encoding capture and page flow produce the job's bytes,
// which go to the printer's port or, with --output, to a file.
//
// Everything that can be checked before printing is checked first (inputs
// readable, device mode fields, track arguments); a failure after that
// abandons the job, so the output file is only ever a whole job.
#include "common/devmode.h"
#include "platform/base/text.h"
#include "platform/engine/front/dc.h"
#include "platform/engine/front/image.h"
#include "platform/spooler/job.h"
#include "platform/spooler/printer.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/image_fit.h"
#include "tools/zephra/job_file.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace zephra::tools {

namespace {

struct PrintArgs {
    std::vector<std::string> Inputs;
    std::string DevmodeFile;
    std::vector<std::string> Sets;
    std::vector<std::string> Tracks;
    std::string FitName = "fit";
    std::string Output;
};

// One card side to draw.
struct PageToDraw {
    std::string Source; // for messages: the input and, in a job file, the page
    // Shared by the pages of one image input, so that a job of many cards
    // holds one operation list per image, not one per page.
    std::shared_ptr<const JobPage> Content;
};

struct TrackArg {
    int Track;
    std::string Data;
};

bool LooksLikeJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char c = 0;
    while (in.get(c)) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return c == '{';
        }
    }
    return false;
}

// The inputs as pages; images are loaded later, once, by their path.
bool CollectPages(const std::vector<std::string>& inputs, std::vector<PageToDraw>* pages,
                  std::string* error) {
    std::map<std::string, std::shared_ptr<const JobPage>> imagePages;
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(input, ec)) {
            *error = input + ": no such file";
            return false;
        }
        if (LooksLikeJson(input)) {
            auto job = ReadJobFile(input, error);
            if (!job) {
                return false;
            }
            for (size_t p = 0; p < job->Pages.size(); ++p) {
                pages->push_back({input + " page " + std::to_string(p + 1),
                                  std::make_shared<const JobPage>(std::move(job->Pages[p]))});
            }
        } else {
            std::shared_ptr<const JobPage>& page = imagePages[input];
            if (!page) {
                JobPage drawn;
                drawn.Operations.push_back(ImageOp{input, std::nullopt, std::nullopt});
                page = std::make_shared<const JobPage>(std::move(drawn));
            }
            pages->push_back({input, page});
        }
    }
    return true;
}

bool LoadImages(const std::vector<PageToDraw>& pages, std::map<std::string, front::Image>* images,
                std::string* error) {
    for (const PageToDraw& page : pages) {
        for (const Operation& op : page.Content->Operations) {
            const auto* image = std::get_if<ImageOp>(&op);
            if (image == nullptr || images->count(image->File.string()) != 0) {
                continue;
            }
            front::Image loaded;
            std::string why;
            if (!front::LoadImageFile(image->File.string(), &loaded, &why)) {
                // The loader names the file; a job file's name goes before it.
                *error = page.Source == image->File.string() ? why : page.Source + ": " + why;
                return false;
            }
            images->emplace(image->File.string(), std::move(loaded));
        }
    }
    return true;
}

bool ParseTracks(const std::vector<std::string>& args, std::vector<TrackArg>* tracks,
                 std::string* error) {
    for (const std::string& a : args) {
        if (a.size() < 3 || a[1] != '=' || a[0] < '1' || a[0] > '3') {
            *error = "--track " + a + ": must be N=DATA with N 1, 2 or 3 and DATA not empty";
            return false;
        }
        tracks->push_back({a[0] - '0', a.substr(2)});
    }
    return true;
}

// The application's device mode: the file given, else the printer's
// current record as the interface module hands it to an application.
bool BuildDevmode(const PrintArgs& args, const PrinterSession& session, std::vector<BYTE>* record,
                  std::string* error) {
    if (!args.DevmodeFile.empty()) {
        std::ifstream in(args.DevmodeFile, std::ios::binary);
        if (!in) {
            *error = args.DevmodeFile + ": cannot be read";
            return false;
        }
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.size() != kFullDevmodeSize) {
            *error = args.DevmodeFile + ": a device mode file holds " +
                     std::to_string(kFullDevmodeSize) + " bytes, this one " +
                     std::to_string(bytes.size());
            return false;
        }
        const auto* given = reinterpret_cast<const DEVMODEW*>(bytes.data());
        if (given->dmSize != kPublicDevmodeSize || given->dmDriverExtra != kPrivateDevmodeSize ||
            !HasPrivateSignature(bytes.data() + kPublicDevmodeSize)) {
            *error = args.DevmodeFile + ": not a device mode of this driver (sizes " +
                     std::to_string(given->dmSize) + " + " + std::to_string(given->dmDriverExtra) +
                     ", or no \"UM20\" private part)";
            return false;
        }
        *record = std::move(bytes);
    } else {
        auto current = ApplicationDevmode(session, nullptr, error);
        if (!current) {
            *error = "cannot get the printer's device mode: " + *error;
            return false;
        }
        if (current->size() < kFullDevmodeSize) {
            *error = "the printer's device mode is " + std::to_string(current->size()) +
                     " bytes, not a record of this driver";
            return false;
        }
        *record = std::move(*current);
    }
    for (const std::string& set : args.Sets) {
        std::string why;
        if (!SetDevmodeField(*record, set, &why)) {
            *error = "--set " + set + ": " + why;
            return false;
        }
    }
    if (!args.Sets.empty()) {
        // Edits made here stand for the settings dialogs' edits, and keep
        // the rule the dialogs keep.
        KeepResinChoiceConsistent(reinterpret_cast<DEVMODEW*>(record->data()));
    }
    return true;
}

// Whether the driver will print both sides: the record as the driver's
// working record becomes (the printer-wide block laid over, duplex checked
// against the model).
bool PrintsBothSides(const std::vector<BYTE>& appRecord, const PrinterSession& session) {
    std::vector<BYTE> working = appRecord;
    auto* dm = reinterpret_cast<DEVMODEW*>(working.data());
    std::vector<uint8_t> stored(kPrivateDevmodeSize, 0);
    DWORD needed = 0;
    if (spooler::GetPrinterDataValue(session.Handle, u"Private devmode", nullptr, stored.data(),
                                     kPrivateDevmodeSize, &needed) == 0) {
        ApplyStoredDeviceSettings(dm, stored.data(), std::min<DWORD>(needed, kPrivateDevmodeSize));
    }
    SyncDuplex(dm);
    return (PrivatePart(dm)->SideFlags & kSideBoth) != 0;
}

ULONG DeviceColour(const Colour& c) {
    return (static_cast<ULONG>(c.Red) << 16) | (static_cast<ULONG>(c.Green) << 8) | c.Blue;
}

class PageDrawer {
  public:
    PageDrawer(front::DeviceContext& dc, const std::map<std::string, front::Image>& images,
               const GDIINFO& caps, Fit fit)
        : dc_(dc), images_(images), caps_(caps), fit_(fit) {}

    bool Draw(const Operation& op, std::string* error) {
        return std::visit([&](const auto& o) { return DrawOne(o, error); }, op);
    }

    // Stripe data as the driver expects it in the document: "~N" and the
    // data, as text. The driver keeps it instead of drawing it; text that
    // was drawn means the printer has no encoder or encoding is off.
    bool DrawTrack(int track, const std::string& data, std::string* error) {
        const std::string text = "~" + std::to_string(track) + data;
        if (dc_.Text(0, 0, text, "DejaVu Sans", 24, 0x000000)) {
            *error = "track " + std::to_string(track) +
                     " was printed as text instead of being encoded: the printer has no "
                     "magnetic encoder, or encoding from text is off";
            return false;
        }
        return true;
    }

  private:
    bool DrawOne(const ImageOp& op, std::string* error) {
        const front::Image& image = images_.at(op.File.string());
        const LONG pageW = static_cast<LONG>(caps_.ulHorzRes);
        const LONG pageH = static_cast<LONG>(caps_.ulVertRes);
        RECTL area = {0, 0, pageW, pageH};
        if (op.Where) {
            area = {op.Where->Left, op.Where->Top, op.Where->Right, op.Where->Bottom};
        }
        const bool ownSize =
            image.Width == area.right - area.left && image.Height == area.bottom - area.top;
        bool ok = false;
        if (ownSize) {
            ok = dc_.DrawImage(area.left, area.top, image);
        } else {
            RECTL dest;
            RECTL source;
            PlaceImage(image.Width, image.Height, area, op.HowToFit.value_or(fit_), &dest, &source);
            ok = dc_.StretchImage(dest, source, image, HALFTONE);
        }
        if (!ok) {
            *error = "drawing the image " + op.File.string() + " failed";
        }
        return ok;
    }
    bool DrawOne(const TextOp& op, std::string* error) {
        const double pixels = op.Size * caps_.ulLogPixelsY / 72.0;
        if (dc_.Text(op.At.X, op.At.Y, op.Text, op.Font, pixels, DeviceColour(op.Ink))) {
            return true;
        }
        // Stripe text in the tilde form is kept by the driver, not drawn.
        if (op.Text.size() > 2 && op.Text[0] == '~' && op.Text[1] >= '1' && op.Text[1] <= '3') {
            return true;
        }
        *error = "drawing the text \"" + op.Text + "\" failed";
        return false;
    }
    bool DrawOne(const ShapeOp& op, std::string* error) {
        front::ShapeStyle style;
        style.Fill = op.Fill.has_value();
        style.FillColour = op.Fill ? DeviceColour(*op.Fill) : 0;
        style.Stroke = op.Stroke.has_value();
        style.StrokeColour = op.Stroke ? DeviceColour(*op.Stroke) : 0;
        style.PenWidth = op.Width <= 1 ? 0 : static_cast<double>(op.Width);
        bool ok = false;
        const auto& p = op.Points;
        switch (op.Shape) {
        case ShapeOp::Rectangle:
            ok = dc_.Polygon(
                {{p[0].X, p[0].Y}, {p[1].X, p[0].Y}, {p[1].X, p[1].Y}, {p[0].X, p[1].Y}}, style);
            break;
        case ShapeOp::Ellipse:
            ok = dc_.Ellipse({p[0].X, p[0].Y, p[1].X, p[1].Y}, style);
            break;
        case ShapeOp::Polygon: {
            std::vector<POINTL> points;
            for (const Point& q : p) {
                points.push_back({q.X, q.Y});
            }
            ok = dc_.Polygon(points, style);
            break;
        }
        case ShapeOp::Line:
            ok = dc_.Line(p[0].X, p[0].Y, p[1].X, p[1].Y, style.StrokeColour, style.PenWidth);
            break;
        }
        if (!ok) {
            *error = "drawing a shape failed";
        }
        return ok;
    }
    bool DrawOne(const TrackOp& op, std::string* error) {
        return DrawTrack(op.Track, op.Data, error);
    }

    front::DeviceContext& dc_;
    const std::map<std::string, front::Image>& images_;
    const GDIINFO& caps_;
    Fit fit_;
};

// A job that failed part-way is incomplete: it is never delivered, and its
// spool file goes, so that neither the port nor the output file ever gets
// half a job.
int Abandon(HANDLE handle, const std::string& message) {
    const std::filesystem::path spool = spooler::CurrentSpoolFile(handle);
    spooler::AbandonJob(handle);
    if (!spool.empty()) {
        std::error_code ec;
        std::filesystem::remove(spool, ec);
    }
    return Fail(message);
}

int RunPrint(const Options& options, const PrintArgs& args) {
    std::string error;
    const std::optional<Fit> fit = ParseFit(args.FitName);
    if (!fit) {
        return Fail("--fit " + args.FitName + ": must be fit, fill or cover");
    }
    std::vector<TrackArg> tracks;
    if (!ParseTracks(args.Tracks, &tracks, &error)) {
        return Fail(error);
    }
    std::vector<PageToDraw> pages;
    if (!CollectPages(args.Inputs, &pages, &error)) {
        return Fail(error);
    }
    std::map<std::string, front::Image> images;
    if (!LoadImages(pages, &images, &error)) {
        return Fail(error);
    }
    std::filesystem::path output;
    if (!args.Output.empty()) {
        // Always a file: a relative name that looks like a port stays a file.
        output = std::filesystem::absolute(args.Output);
        std::error_code ec;
        if (std::filesystem::is_directory(output, ec)) {
            return Fail("--output " + args.Output + ": is a directory");
        }
        // A mistyped folder is an error, not a folder made for the job.
        if (!std::filesystem::is_directory(output.parent_path(), ec)) {
            return Fail("--output " + args.Output + ": no such folder " +
                        output.parent_path().string());
        }
    }

    auto session = OpenPrinterSession(options);
    if (!session) {
        return 1;
    }
    std::vector<BYTE> record;
    if (!BuildDevmode(args, *session, &record, &error)) {
        return Fail(error);
    }
    const bool bothSides = PrintsBothSides(record, *session);

    auto device = engine::Device::Enable(*session->Module, session->DeviceOptions(),
                                         reinterpret_cast<DEVMODEW*>(record.data()), &error);
    if (!device) {
        return Fail("the driver refused the device: " + error);
    }
    auto dc = front::DeviceContext::Create(*device, &error);
    if (!dc) {
        return Fail("the driver gave no page surface: " + error);
    }

    const std::string docName = args.Inputs.front();
    const HANDLE handle = session->Handle;
    if (spooler::StartJob(handle, base::ToUtf16(docName), &error) == 0) {
        return Fail("cannot start the print job: " + error);
    }
    if (!dc->StartDoc(base::ToUtf16(docName))) {
        return Abandon(handle, "the driver could not start the document");
    }
    PageDrawer drawer(*dc, images, device->Caps(), *fit);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageToDraw& page = pages[i];
        auto abort = [&](const std::string& why) {
            dc->EndDoc(ED_ABORTDOC);
            return Abandon(handle, page.Source + ": " + why);
        };
        if (!dc->StartPage()) {
            return abort("the driver could not start the page");
        }
        // Stripe data goes on the first side of each card.
        const bool firstSide = !bothSides || i % 2 == 0;
        if (firstSide) {
            for (const TrackArg& t : tracks) {
                if (!drawer.DrawTrack(t.Track, t.Data, &error)) {
                    return abort(error);
                }
            }
        }
        for (size_t n = 0; n < page.Content->Operations.size(); ++n) {
            if (!drawer.Draw(page.Content->Operations[n], &error)) {
                return abort("operation " + std::to_string(n + 1) + ": " + error);
            }
        }
        if (!dc->SendPage()) {
            return abort("the driver could not send the page (error " +
                         std::to_string(EngGetLastError()) + ")");
        }
    }
    if (!dc->EndDoc()) {
        return Abandon(handle, "the driver could not end the document");
    }
    const spooler::DeliveryResult delivered =
        output.empty() ? spooler::EndJob(handle) : spooler::EndJob(handle, output.string());
    if (!delivered.Ok) {
        return Fail(delivered.Message);
    }
    const size_t cards = bothSides ? (pages.size() + 1) / 2 : pages.size();
    std::printf("printed %zu page%s (%zu card%s), %llu bytes, to %s\n", pages.size(),
                pages.size() == 1 ? "" : "s", cards, cards == 1 ? "" : "s",
                static_cast<unsigned long long>(delivered.Bytes),
                output.empty() ? (delivered.Port.empty() ? delivered.SpoolFile.string().c_str()
                                                         : delivered.Port.c_str())
                               : output.string().c_str());
    return 0;
}

} // namespace

void RegisterPrintCommand(CLI::App& app, Options& options) {
    static PrintArgs args;
    auto* cmd = app.add_subcommand("print", "print a document of card sides");
    cmd->add_option("INPUT", args.Inputs,
                    "one page (card side) each: a PNG, JPEG or BMP image, or a JSON job file")
        ->required();
    cmd->add_option("--devmode", args.DevmodeFile,
                    "the application's device mode: a 676-byte file (default: the printer's)");
    // One value per occurrence, so that the inputs after them stay inputs.
    cmd->add_option("--set", args.Sets, "change a device mode field: FIELD=VALUE (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--track", args.Tracks,
                    "magnetic track data for each card: N=DATA, N 1 to 3 (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--fit", args.FitName,
                    "how an image not of the page's size is scaled: fit, fill or cover")
        ->capture_default_str();
    cmd->add_option("--output", args.Output, "write the job's bytes to this file");
    cmd->callback([&options] { options.Result = RunPrint(options, args); });
}

} // namespace zephra::tools
