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
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/front/dc.h"
#include "platform/engine/front/image.h"
#include "platform/engine/front/text.h"
#include "platform/engine/pages/document.h"
#include "platform/spooler/job.h"
#include "platform/spooler/printer.h"
#include "tools/readback/image.h"
#include "tools/zephra/batch.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/image_fit.h"
#include "tools/zephra/job_file.h"
#include "tools/zephra/job_summary.h"
#include "tools/zephra/kept_jobs.h"
#include "tools/zephra/plain_options.h"
#include "tools/zephra/session.h"
#include "tools/zephra/setting_checks.h"
#include "tools/zephra/stripe_text.h"
#include "tools/zephra/ui_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace zephra::tools {

namespace {

struct PrintArgs {
    std::vector<std::string> Inputs;
    std::string DevmodeFile;
    std::vector<std::string> Sets;
    std::vector<std::string> Tracks;
    std::string FitName = "fit";
    std::string Output;
    std::string Preview;  // draw the cards into this folder instead of printing
    std::string Template; // a batch: the job file of one card
    std::string Data;     // and the list of its rows
    // By the plain option table's rows: the value given, or none.
    std::vector<std::optional<std::string>> Plain =
        std::vector<std::optional<std::string>>(PlainOptions().size());
};

struct TrackArg {
    int Track;
    std::string Data;
};

// One card side to draw.
struct PageToDraw {
    std::string Source; // for messages: the input and, in a job file, the page
    JobPage Content;
    size_t Row = 0; // in a batch, the row (from 1) whose card this is
};

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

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
    // A job of many cards names the same few images again and again: each
    // file is looked at once.
    std::set<std::string> images;
    for (const std::string& input : inputs) {
        if (images.count(input) != 0) {
            JobPage page;
            page.Operations.push_back(ImageOp{input, std::nullopt, std::nullopt});
            pages->push_back({input, std::move(page)});
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(input, ec)) {
            *error = input + ": is a folder, not a file";
            return false;
        }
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
                for (const Operation& op : job->Pages[p].Operations) {
                    const auto* track = std::get_if<TrackOp>(&op);
                    const std::string warning =
                        track ? TrackCommaWarning(track->Track, track->Data) : std::string();
                    if (!warning.empty()) {
                        std::fprintf(stderr, "zephra: warning: %s page %zu: %s\n", input.c_str(),
                                     p + 1, warning.c_str());
                    }
                }
                pages->push_back(
                    {input + " page " + std::to_string(p + 1), std::move(job->Pages[p])});
            }
        } else {
            JobPage page;
            page.Operations.push_back(ImageOp{input, std::nullopt, std::nullopt});
            pages->push_back({input, std::move(page)});
            images.insert(input);
        }
    }
    return true;
}

// A batch keeps the pictures it decoded to check its rows for its drawing
// up to this much; past it, a row's own pictures (its photograph) are
// decoded again when the row is drawn, so that a batch of thousands of
// photographs does not hold them all at once.
constexpr size_t kKeptPictureBytes = size_t{16} << 20;

// Decodes every image of the pages not decoded yet; the paths it decoded
// go to *fresh when given.
bool LoadImages(const std::vector<PageToDraw>& pages, std::map<std::string, front::Image>* images,
                std::string* error, std::vector<std::string>* fresh = nullptr) {
    for (const PageToDraw& page : pages) {
        for (const Operation& op : page.Content.Operations) {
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
            if (fresh != nullptr) {
                fresh->push_back(image->File.string());
            }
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
        const std::string data = a.substr(2);
        if (data.size() > kMaxTextBytes) {
            *error = "--track " + a.substr(0, 2) + ": data longer than " +
                     std::to_string(kMaxTextBytes) + " bytes";
            return false;
        }
        if (const std::string fault = TrackDataFault(data); !fault.empty()) {
            *error = "--track " + a.substr(0, 2) + ": the data " + fault;
            return false;
        }
        if (const std::string warning = TrackCommaWarning(a[0] - '0', data); !warning.empty()) {
            std::fprintf(stderr, "zephra: warning: %s\n", warning.c_str());
        }
        tracks->push_back({a[0] - '0', data});
    }
    return true;
}

// The plain options given, as field assignments in table order; two of one
// group (--portrait and --landscape) are an error.
bool ExpandPlainOptions(const PrintArgs& args, std::vector<std::string>* assignments,
                        std::string* error) {
    const std::vector<PlainOption>& table = PlainOptions();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!args.Plain[i]) {
            continue;
        }
        for (size_t j = 0; j < i; ++j) {
            if (args.Plain[j] && std::string(table[j].Group) == table[i].Group) {
                *error = std::string("--") + table[j].Name + " and --" + table[i].Name +
                         " exclude each other";
                return false;
            }
        }
        if (!ExpandPlainOption(table[i], *args.Plain[i], assignments, error)) {
            return false;
        }
    }
    return true;
}

// The driver's data file as text, for the checks of the settings that
// name its curve sets.
std::optional<std::string> ReadDataFile(const PrinterSession& session) {
    const auto host = base::MapWindowsPath(base::ToUtf16(session.Driver.DataFile));
    if (!host) {
        return std::nullopt;
    }
    std::ifstream in(*host, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "zephra: warning: %s\n", message.c_str());
}

// Stripe data of the document, checked before anything is printed: what
// --track and the job files' track operations give, and every text the
// driver will take as stripe data instead of drawing it.
std::vector<std::string> CheckStripeData(const std::vector<PageToDraw>& pages,
                                         const std::vector<TrackArg>& tracks,
                                         const PrivateDevmode& settings) {
    std::vector<std::string> out;
    auto check = [&out](const std::string& where, int track, const std::string& data) {
        for (const std::string& w : CheckTrackData(track, data)) {
            out.push_back(where + ": " + w);
        }
    };
    for (const TrackArg& t : tracks) {
        check("--track " + std::to_string(t.Track), t.Track, t.Data);
    }
    for (const PageToDraw& page : pages) {
        for (size_t n = 0; n < page.Content.Operations.size(); ++n) {
            const Operation& op = page.Content.Operations[n];
            const std::string where = page.Source + ", operation " + std::to_string(n + 1);
            if (const auto* track = std::get_if<TrackOp>(&op)) {
                check(where, track->Track, track->Data);
                continue;
            }
            const auto* text = std::get_if<TextOp>(&op);
            if (text == nullptr) {
                continue;
            }
            const StripeText stripe = ClassifyText(settings, text->Text);
            if (stripe.Form == StripeText::Track) {
                check(where, stripe.TrackNumber, stripe.Data);
            } else if (stripe.Form == StripeText::NoTrack) {
                out.push_back(where + ": the text \"" + text->Text +
                              "\" is stripe data for no track (its digit is not 1, 2 or 3); the "
                              "driver keeps it off the card and stores nothing");
            } else if (stripe.Form == StripeText::NoData) {
                out.push_back(where + ": the text \"" + text->Text +
                              "\" is stripe data without data; the driver keeps it off the card "
                              "and stores nothing");
            }
        }
    }
    return out;
}

// What the design loses on this card, said before printing: an image whose
// shape is not the area's is shrunk to fit, a font that is not installed
// becomes the nearest one, text past the card's edge is cut off.
std::vector<std::string> CheckDesign(const std::vector<PageToDraw>& pages,
                                     const std::map<std::string, front::Image>& images,
                                     const PrivateDevmode& settings, LONG width, LONG height,
                                     double dpi, Fit fit) {
    std::vector<std::string> out;
    std::map<std::string, std::string> fonts;
    for (const PageToDraw& page : pages) {
        for (size_t n = 0; n < page.Content.Operations.size(); ++n) {
            const Operation& op = page.Content.Operations[n];
            const std::string where = page.Source + ", operation " + std::to_string(n + 1);
            if (const auto* image = std::get_if<ImageOp>(&op)) {
                const front::Image& im = images.at(image->File.string());
                const LONG w = image->Where ? image->Where->Right - image->Where->Left : width;
                const LONG h = image->Where ? image->Where->Bottom - image->Where->Top : height;
                const bool imagePortrait = im.Height > im.Width;
                const bool areaPortrait = h > w;
                if (imagePortrait != areaPortrait && im.Width != im.Height &&
                    image->HowToFit.value_or(fit) == Fit::Fit) {
                    out.push_back(where + ": " + image->File.filename().string() + " is " +
                                  (imagePortrait ? "portrait" : "landscape") + " and its area " +
                                  (areaPortrait ? "portrait" : "landscape") +
                                  ", so it is shrunk to fit (" +
                                  (image->Where ? "\"fit\": \"cover\" fills the area"
                                                : std::string("--") +
                                                      (imagePortrait ? "portrait" : "landscape") +
                                                      " turns the card") +
                                  ")");
                }
                continue;
            }
            const auto* text = std::get_if<TextOp>(&op);
            if (text == nullptr || ClassifyText(settings, text->Text).Form != StripeText::Drawn) {
                continue;
            }
            if (fonts.count(text->Font) == 0) {
                fonts[text->Font] = front::DrawnFamily(text->Font);
                const std::string& drawn = fonts[text->Font];
                if (!drawn.empty() && Lower(drawn) != Lower(text->Font)) {
                    out.push_back(where + ": the font \"" + text->Font +
                                  "\" is not installed; its text is drawn in \"" + drawn + "\"");
                }
            }
            front::TextRun run;
            std::string why;
            if (front::ShapeText(text->At.X, text->At.Y, text->Text, text->Font,
                                 text->Size * dpi / 72.0, &run, &why) &&
                (run.Box.left < 0 || run.Box.top < 0 || run.Box.right > width ||
                 run.Box.bottom > height)) {
                out.push_back(where + ": the text \"" + text->Text +
                              "\" reaches past the card's edge and is cut off there");
            }
        }
    }
    return out;
}

// A text the driver will take as stripe data is refused, like --track data,
// when its data would break the printer's stream. False and *error.
bool StripeTextsAreSafe(const std::vector<PageToDraw>& pages, const PrivateDevmode& settings,
                        std::string* error) {
    for (const PageToDraw& page : pages) {
        for (size_t n = 0; n < page.Content.Operations.size(); ++n) {
            const auto* text = std::get_if<TextOp>(&page.Content.Operations[n]);
            if (text == nullptr) {
                continue;
            }
            const StripeText stripe = ClassifyText(settings, text->Text);
            const std::string fault =
                stripe.Form == StripeText::Drawn ? std::string() : TrackDataFault(stripe.Data);
            if (!fault.empty()) {
                *error = page.Source + ", operation " + std::to_string(n + 1) +
                         ": the text is stripe data, and it " + fault;
                return false;
            }
        }
    }
    return true;
}

// A batch read before printing: the template filled for each row of the
// list. A row whose card cannot be made (a missing photo, bad track data)
// is left out and named; the others print.
struct Batch {
    CsvTable Table;
    std::string Template;
    std::filesystem::path Base;      // relative image files are found here
    std::vector<std::string> Failed; // "row 2: why", for the summary
};

bool ReadBatch(const PrintArgs& args, Batch* batch, std::string* error) {
    auto read = [error](const std::string& path, std::string* text) {
        std::error_code ec;
        std::ifstream in(path, std::ios::binary);
        if (!std::filesystem::is_regular_file(path, ec) || !in) {
            *error = path + ": no such file";
            return false;
        }
        *text = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return true;
    };
    std::string csv;
    if (!read(args.Template, &batch->Template) || !read(args.Data, &csv)) {
        return false;
    }
    std::optional<CsvTable> table = ParseCsv(csv, error);
    if (!table) {
        *error = args.Data + ": " + *error;
        return false;
    }
    if (table->Rows.empty()) {
        *error = args.Data + ": the list has no rows";
        return false;
    }
    batch->Table = std::move(*table);
    batch->Base = std::filesystem::absolute(args.Template).parent_path();
    // A template error is the same for every row: found once, here.
    std::string filled;
    if (!FillTemplate(batch->Template, batch->Table.Columns, batch->Table.Rows.front(), &filled,
                      error)) {
        *error = args.Template + ": " + *error;
        return false;
    }
    return true;
}

// Counts the pictures a row just decoded into the bytes held, and frees
// their pixels while that is over the budget; their sizes stay for the
// checks, and the drawing decodes them again.
void KeepWithinBudget(const std::vector<std::string>& fresh,
                      std::map<std::string, front::Image>* images, size_t* held) {
    for (const std::string& path : fresh) {
        *held += images->at(path).Bits.size();
    }
    for (const std::string& path : fresh) {
        if (*held <= kKeptPictureBytes) {
            return;
        }
        std::vector<uint8_t>& bits = images->at(path).Bits;
        *held -= bits.size();
        std::vector<uint8_t>().swap(bits);
    }
}

// The pages of the batch's rows that can be printed, each row's stripe
// data with its first page; rows are padded to whole cards when both
// sides print, so that no row's front becomes another's back.
std::vector<PageToDraw> BatchPages(Batch& batch, const std::vector<std::string>& trackArgs,
                                   const PrivateDevmode& settings, bool bothSides,
                                   std::map<std::string, front::Image>* images,
                                   std::map<size_t, std::vector<TrackArg>>* rowTracks) {
    std::vector<PageToDraw> pages;
    size_t held = 0; // bytes of decoded pictures kept
    for (const auto& [path, image] : *images) {
        held += image.Bits.size();
    }
    for (size_t r = 0; r < batch.Table.Rows.size(); ++r) {
        const size_t row = r + 1;
        const std::vector<std::string>& values = batch.Table.Rows[r];
        const std::string name = "row " + std::to_string(row);
        auto failed = [&](const std::string& why) {
            batch.Failed.push_back(name + ": " + why);
            std::fprintf(stderr, "zephra: %s not printed: %s\n", name.c_str(), why.c_str());
        };
        std::string filled;
        std::string error;
        std::optional<JobFile> job;
        if (FillTemplate(batch.Template, batch.Table.Columns, values, &filled, &error)) {
            job = ParseJobFile(filled, batch.Base, &error);
        }
        std::vector<std::string> tracks;
        for (const std::string& t : trackArgs) {
            std::string text;
            if (error.empty() && !FillText(t, batch.Table.Columns, values, &text, &error)) {
                break;
            }
            tracks.push_back(text);
        }
        std::vector<TrackArg> parsed;
        if (!job || !error.empty() || !ParseTracks(tracks, &parsed, &error)) {
            failed(error);
            continue;
        }
        std::vector<PageToDraw> own;
        for (size_t p = 0; p < job->Pages.size(); ++p) {
            own.push_back({name + " page " + std::to_string(p + 1), std::move(job->Pages[p]), row});
        }
        if (bothSides && own.size() % 2 == 1) {
            own.push_back({name + " back", JobPage{}, row});
        }
        std::vector<std::string> fresh;
        const bool loaded = LoadImages(own, images, &error, &fresh);
        KeepWithinBudget(fresh, images, &held);
        if (!loaded) {
            failed(error);
            continue;
        }
        if (!StripeTextsAreSafe(own, settings, &error)) {
            failed(error);
            continue;
        }
        const std::vector<std::string> stripe = CheckStripeData(own, parsed, settings);
        if (!stripe.empty()) {
            failed(stripe.front());
            continue;
        }
        (*rowTracks)[row] = std::move(parsed);
        for (PageToDraw& p : own) {
            pages.push_back(std::move(p));
        }
    }
    return pages;
}

// Rows done of all, as a bar on a terminal and as lines otherwise.
void ShowProgress(size_t done, size_t total) {
    if (isatty(STDERR_FILENO)) {
        const size_t width = 30;
        const size_t filled = total == 0 ? width : done * width / total;
        std::fprintf(stderr, "\r[%s%s] %zu of %zu rows", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), done, total);
        if (done == total) {
            std::fputc('\n', stderr);
        }
    } else {
        std::fprintf(stderr, "zephra: row %zu of %zu drawn\n", done, total);
    }
}

// How the driver laid each side on the card, from its working record, so
// that the preview shows it upright as designed.
inspect::SideView ViewOf(const DEVMODEW* working, const inspect::Card& card,
                         const inspect::Side& side) {
    const PrivateDevmode* p = PrivatePart(working);
    inspect::SideView view;
    view.Portrait = working->dmOrientation == DMORIENT_PORTRAIT;
    if (card.TwoSided && side.Name == "back") {
        // The printer's normal back: turned when landscape, not when
        // portrait; the option inverts it.
        view.Turned180 = view.Portrait ? p->Rotate180Back != 0 : p->Rotate180Back == 0;
    } else {
        view.Turned180 = p->Rotate180 == 0;
    }
    return view;
}

// The ended job drawn into the folder, side by side, instead of printed.
int WritePreview(pages::PageDocument& document, const std::string& folder,
                 const JobSummary& summary) {
    std::vector<uint8_t> bytes;
    inspect::StreamReport report;
    std::string error;
    if (!inspect::InspectFile(document.SpoolFile().string(), &bytes, &report, &error)) {
        document.Abandon();
        return Fail("cannot read the job back: " + error);
    }
    const auto* working = reinterpret_cast<const DEVMODEW*>(document.WorkingRecord().data());
    const bool written = inspect::WriteCardPictures(
        bytes, report, folder,
        [working](const inspect::Card& c, const inspect::Side& s) { return ViewOf(working, c, s); },
        0, &error);
    // Nothing goes to the printer.
    document.Abandon();
    if (!written) {
        return Fail("--preview " + folder + ": " + error);
    }
    std::printf("previewed %s in %s\n", DescribeJob(summary).c_str(), folder.c_str());
    for (const inspect::Card& card : report.Cards) {
        for (const inspect::Side& side : card.Sides) {
            std::printf("  card%u-%s-preview.png\n", card.Number, side.Name.c_str());
        }
    }
    return 0;
}

// The application's device mode: the file given, else the printer's
// current record as the interface module hands it to an application.
bool BuildDevmode(const PrintArgs& args, const PrinterSession& session, std::vector<BYTE>* record,
                  std::string* error) {
    if (!args.DevmodeFile.empty()) {
        std::vector<BYTE> bytes;
        if (!ReadInputFile(args.DevmodeFile, &bytes, error, 2 * kFullDevmodeSize)) {
            return false;
        }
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
    std::vector<std::string> plain;
    if (!ExpandPlainOptions(args, &plain, error)) {
        return false;
    }
    for (const std::string& set : plain) {
        std::string why;
        if (!SetDevmodeField(*record, set, &why)) {
            *error = "the plain option setting " + set + ": " + why;
            return false;
        }
    }
    for (const std::string& set : args.Sets) {
        std::string why;
        if (!SetDevmodeField(*record, set, &why)) {
            *error = "--set " + set + ": " + why;
            return false;
        }
    }
    if (!args.Sets.empty() || !plain.empty()) {
        // Edits made here stand for the settings dialogs' edits, and keep
        // the rule the dialogs keep.
        KeepResinChoiceConsistent(reinterpret_cast<DEVMODEW*>(record->data()));
    }
    return true;
}

ULONG DeviceColour(const Colour& c) {
    return (static_cast<ULONG>(c.Red) << 16) | (static_cast<ULONG>(c.Green) << 8) | c.Blue;
}

class PageDrawer {
  public:
    PageDrawer(pages::PageDocument& document, const std::map<std::string, front::Image>& images,
               Fit fit)
        : document_(document), dc_(document.Dc()), images_(images), caps_(document.Caps()),
          fit_(fit) {}

    bool Draw(const Operation& op, std::string* error) {
        return std::visit([&](const auto& o) { return DrawOne(o, error); }, op);
    }

  private:
    bool DrawOne(const ImageOp& op, std::string* error) {
        const front::Image* kept = &images_.at(op.File.string());
        if (kept->Bits.empty() && kept->Width > 0) {
            // A batch's picture let go after its check (kKeptPictureBytes).
            if (reloadedPath_ != op.File.string()) {
                reloadedPath_.clear();
                if (!front::LoadImageFile(op.File.string(), &reloaded_, error)) {
                    return false;
                }
                reloadedPath_ = op.File.string();
            }
            kept = &reloaded_;
        }
        const front::Image& image = *kept;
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
        // Stripe text (the tilde or the macro form) is kept by the driver,
        // which then declines to draw it.
        if (ClassifyText(*PrivatePart(Working()), op.Text).Form != StripeText::Drawn) {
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
        return document_.DrawTrack(op.Track, op.Data, error);
    }

    const DEVMODEW* Working() const {
        return reinterpret_cast<const DEVMODEW*>(document_.WorkingRecord().data());
    }

    pages::PageDocument& document_;
    front::DeviceContext& dc_;
    const std::map<std::string, front::Image>& images_;
    front::Image reloaded_;
    std::string reloadedPath_;
    const GDIINFO& caps_;
    Fit fit_;
};

// Draws and sends every page; a batch's stripe data comes from its rows
// (tracks NULL), a document's from --track. False and *error naming the
// page on the first failure.
bool DrawPages(pages::PageDocument& document, PageDrawer& drawer,
               const std::vector<PageToDraw>& pages, const std::vector<TrackArg>* tracks,
               std::map<size_t, std::vector<TrackArg>>& rowTracks, std::string* error) {
    size_t rowsDrawn = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageToDraw& page = pages[i];
        std::string why;
        auto failed = [&](const std::string& what) {
            *error = page.Source + ": " + what;
            return false;
        };
        if (!document.StartPage(&why)) {
            return failed(why);
        }
        // Stripe data goes on the first side of each card.
        if (document.FirstSideOfCard(i)) {
            for (const TrackArg& t : tracks != nullptr ? *tracks : rowTracks[page.Row]) {
                if (!document.DrawTrack(t.Track, t.Data, &why)) {
                    return failed(why);
                }
            }
        }
        for (size_t n = 0; n < page.Content.Operations.size(); ++n) {
            if (!drawer.Draw(page.Content.Operations[n], &why)) {
                return failed("operation " + std::to_string(n + 1) + ": " + why);
            }
        }
        if (!document.SendPage(&why)) {
            return failed(why);
        }
        if (tracks == nullptr && (i + 1 == pages.size() || pages[i + 1].Row != page.Row)) {
            ShowProgress(++rowsDrawn, rowTracks.size());
        }
    }
    return true;
}

// A job left in the spool folder gets its delivery record, for zephra jobs.
void RecordIfKept(const spooler::DeliveryResult& delivered, const std::string& printer,
                  const std::string& document) {
    if (delivered.SpoolFile.empty()) {
        return;
    }
    KeptJob kept;
    kept.Id = delivered.JobId;
    kept.SpoolFile = delivered.SpoolFile;
    kept.When = NowText();
    kept.Printer = printer;
    kept.Document = document;
    kept.Port = delivered.Port;
    kept.Why = delivered.Ok ? "the printer has no port; the job is kept" : delivered.Message;
    std::string why;
    if (!RecordKeptJob(kept, &why)) {
        Warn("cannot record why job " + std::to_string(delivered.JobId) + " is kept: " + why);
    }
}

int RunPrint(const Options& options, const PrintArgs& args) {
    std::string error;
    const std::optional<Fit> fit = ParseFit(args.FitName);
    if (!fit) {
        return Fail("--fit " + args.FitName + ": must be fit, fill or cover");
    }
    std::vector<TrackArg> tracks;
    const bool isBatch = !args.Template.empty() || !args.Data.empty();
    if (isBatch && (args.Template.empty() || args.Data.empty() || !args.Inputs.empty())) {
        return Fail("a batch is --template FILE --data LIST, without other inputs");
    }
    if (!isBatch && args.Inputs.empty()) {
        return Fail("give the pages to print, or a batch with --template and --data");
    }
    std::vector<PageToDraw> pages;
    std::map<std::string, front::Image> images;
    Batch batch;
    if (isBatch) {
        if (!ReadBatch(args, &batch, &error)) {
            return Fail(error);
        }
    } else if (!ParseTracks(args.Tracks, &tracks, &error) ||
               !CollectPages(args.Inputs, &pages, &error) || !LoadImages(pages, &images, &error)) {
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
    const std::vector<BYTE> asked = record;
    auto document = pages::PageDocument::Open(*session->Module, session->DeviceOptions(),
                                              std::move(record), &error);
    if (!document) {
        return Fail(error);
    }

    for (const std::string& w : CheckSettings(asked, document->WorkingRecord(),
                                              {session->Printer.Name, ReadDataFile(*session)})) {
        Warn(w);
    }
    const PrivateDevmode& settings =
        *PrivatePart(reinterpret_cast<const DEVMODEW*>(document->WorkingRecord().data()));
    std::map<size_t, std::vector<TrackArg>> rowTracks;
    if (isBatch) {
        pages =
            BatchPages(batch, args.Tracks, settings, document->BothSides(), &images, &rowTracks);
        if (pages.empty()) {
            return Fail("no row of " + args.Data + " can be printed");
        }
    } else {
        if (!StripeTextsAreSafe(pages, settings, &error)) {
            return Fail(error);
        }
        for (const std::string& w : CheckStripeData(pages, tracks, settings)) {
            Warn(w);
        }
    }
    for (const std::string& w :
         CheckDesign(pages, images, settings, document->PageWidth(), document->PageHeight(),
                     document->Caps().ulLogPixelsY, *fit)) {
        Warn(w);
    }
    const size_t rowsToPrint = rowTracks.size();

    const std::string docName = isBatch ? args.Template : args.Inputs.front();
    // Where the job goes is fixed before it is drawn, since a raw TCP
    // printer gets the job while it is drawn: a preview goes nowhere.
    const std::string outputName = args.Preview.empty() ? output.string() : std::string();
    const bool ownPort = !args.Preview.empty() || !output.empty();
    if (!document->Start(base::ToUtf16(docName), &error, ownPort ? &outputName : nullptr)) {
        document->Abandon();
        return Fail(error);
    }
    PageDrawer drawer(*document, images, *fit);
    if (!DrawPages(*document, drawer, pages, isBatch ? nullptr : &tracks, rowTracks, &error)) {
        document->Abandon();
        return Fail(error);
    }
    if (!document->End(&error)) {
        document->Abandon();
        return Fail(error);
    }
    // What the printer gets is what the stream holds, not what was drawn.
    const std::optional<JobSummary> summary =
        SummariseJob(document->SpoolFile(), pages.size(), document->BothSides(), &error);
    if (!summary) {
        document->Abandon();
        return Fail("cannot read the job back: " + error);
    }
    if (summary->Cards == 0) {
        document->Abandon();
        return Fail("nothing to print: " +
                    std::string(pages.size() == 1 ? "the page is" : "every page is") +
                    " blank, so the driver wrote no card");
    }
    for (const std::string& side : summary->SidesWithoutInk) {
        Warn(side + " carries no ink (the driver wrote no panel)");
    }
    if (!args.Preview.empty()) {
        return WritePreview(*document, args.Preview, *summary);
    }
    const spooler::DeliveryResult delivered = document->Deliver();
    RecordIfKept(delivered, session->Printer.Name, docName);
    if (!delivered.Ok) {
        return Fail(delivered.Message + " (zephra jobs resend " + std::to_string(delivered.JobId) +
                    " sends it again)");
    }
    std::printf("printed %s, %llu bytes, to %s\n", DescribeJob(*summary).c_str(),
                static_cast<unsigned long long>(delivered.Bytes),
                output.empty() ? (delivered.Port.empty() ? delivered.SpoolFile.string().c_str()
                                                         : delivered.Port.c_str())
                               : output.string().c_str());
    if (isBatch) {
        std::printf("batch: %zu of %zu rows printed\n", rowsToPrint, batch.Table.Rows.size());
        for (const std::string& f : batch.Failed) {
            std::printf("  not printed: %s\n", f.c_str());
        }
        return batch.Failed.empty() ? 0 : 1;
    }
    return 0;
}

} // namespace

void RegisterPrintCommand(CLI::App& app, Options& options) {
    static PrintArgs args;
    auto* cmd = app.add_subcommand("print", "print a document of card sides");
    cmd->add_option("INPUT", args.Inputs,
                    "one page (card side) each: a PNG, JPEG or BMP image, or a JSON job file");
    cmd->add_option("--template", args.Template,
                    "a batch: the job file of one card, with {{column}} for the row's values");
    cmd->add_option("--data", args.Data, "a batch: the CSV list, one card per row");
    cmd->add_option("--devmode", args.DevmodeFile,
                    "the application's device mode: a 676-byte file (default: the printer's)");
    // One value per occurrence, so that the inputs after them stay inputs.
    cmd->add_option("--set", args.Sets,
                    "change a device mode field: FIELD=VALUE, one field per --set (zephra "
                    "settings --list shows them)")
        ->allow_extra_args(false);
    const std::vector<PlainOption>& plain = PlainOptions();
    for (size_t i = 0; i < plain.size(); ++i) {
        const std::string name = std::string("--") + plain[i].Name;
        if (plain[i].Type == PlainOption::Flag) {
            cmd->add_flag_callback(
                name, [i] { args.Plain[i] = ""; }, plain[i].Help);
        } else {
            cmd->add_option_function<std::string>(
                   name, [i](const std::string& v) { args.Plain[i] = v; }, plain[i].Help)
                ->type_name(plain[i].Argument)
                ->allow_extra_args(false);
        }
    }
    cmd->add_option("--track", args.Tracks,
                    "magnetic track data for each card: N=DATA, N 1 to 3 (repeatable)")
        ->allow_extra_args(false);
    cmd->add_option("--fit", args.FitName,
                    "how an image not of the page's size is scaled: fit, fill or cover")
        ->capture_default_str();
    cmd->add_option("--output", args.Output, "write the job's bytes to this file");
    cmd->add_option("--preview", args.Preview,
                    "print nothing: draw each card side, upright as designed, as PNG files into "
                    "this folder (the pictures zephra inspect --png draws)");
    cmd->callback([&options] { options.Result = RunPrint(options, args); });
}

} // namespace zephra::tools
