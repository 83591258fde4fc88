// zephra inspect FILE [--json] [--png DIR]: reads a spool stream back and
// shows what the printer will do with it. The exit status is 0 only when no
// fault was found, 1 when the stream has faults, and 2 when the file cannot
// be read or a picture cannot be written.
#include "tools/readback/image.h"
#include "tools/readback/report.h"
#include "tools/readback/stream.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/ui_module.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace zephra::tools {

namespace {

struct InspectOptions {
    std::string File;
    bool Json = false;
    std::string PngDir;
    std::string Orientation = "landscape";
    // Cards drawn with --png; a stream of many cards would otherwise fill
    // the folder without bound. 0 draws every card.
    unsigned MaxCards = 20;
};

int RunInspect(const InspectOptions& options) {
    std::vector<uint8_t> bytes;
    inspect::StreamReport report;
    std::string error;
    if (!ReadInputFile(options.File, &bytes, &error)) {
        std::fprintf(stderr, "zephra inspect: %s\n", error.c_str());
        return 2;
    }
    report = inspect::InspectStream(bytes);
    if (options.Json) {
        std::string text =
            inspect::ToJson(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("%s\n", text.c_str());
    } else {
        std::fputs(inspect::FormatText(report).c_str(), stdout);
    }
    if (!options.PngDir.empty()) {
        if (options.Orientation != "landscape" && options.Orientation != "portrait") {
            std::fprintf(stderr, "zephra inspect: --orientation takes portrait or landscape\n");
            return 2;
        }
        const size_t drawable = static_cast<size_t>(
            std::count_if(report.Cards.begin(), report.Cards.end(),
                          [](const inspect::Card& c) { return !c.EncodeOnly; }));
        if (options.MaxCards != 0 && drawable > options.MaxCards) {
            std::fprintf(stderr,
                         "zephra inspect: pictures of the first %u cards only (the stream has "
                         "%zu); --max-cards N draws more, 0 all\n",
                         options.MaxCards, report.Cards.size());
        }
        // The stream does not say how the design was laid on the card.
        const bool portrait = options.Orientation == "portrait";
        if (!inspect::WriteCardPictures(
                bytes, report, options.PngDir,
                [portrait](const inspect::Card& card, const inspect::Side& side) {
                    return inspect::DefaultView(card, side, portrait);
                },
                options.MaxCards, &error)) {
            std::fprintf(stderr, "zephra inspect: %s\n", error.c_str());
            return 2;
        }
    }
    return report.Ok() ? 0 : 1;
}

} // namespace

void RegisterInspectCommand(CLI::App& app, Options& options) {
    static InspectOptions inspectOptions;
    auto* cmd = app.add_subcommand("inspect", "read a spool stream back and show what the "
                                              "printer will do; exit 1 when it has faults");
    cmd->add_option("file", inspectOptions.File, "spool stream to read")->required();
    cmd->add_flag("--json", inspectOptions.Json, "print the structure as JSON");
    cmd->add_option("--png", inspectOptions.PngDir,
                    "write each panel and a preview of each side as PNG files into this folder");
    cmd->add_option("--orientation", inspectOptions.Orientation,
                    "how the cards were designed, for the upright previews: landscape or "
                    "portrait")
        ->capture_default_str();
    cmd->add_option("--max-cards", inspectOptions.MaxCards,
                    "with --png, draw at most this many cards (default 20, 0 for all)")
        ->check(CLI::NonNegativeNumber);
    cmd->callback([&options] { options.Result = RunInspect(inspectOptions); });
}

} // namespace zephra::tools
