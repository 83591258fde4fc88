// zephra inspect FILE [--json] [--png DIR]: reads a spool stream back and
// shows what the printer will do with it. The exit status is 0 only when no
// fault was found, 1 when the stream has faults, and 2 when the file cannot
// be read or a picture cannot be written.
#include "tools/inspect/image.h"
#include "tools/inspect/report.h"
#include "tools/inspect/stream.h"
#include "tools/zephra/commands.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace zephra::tools {

namespace {

struct InspectOptions {
    std::string File;
    bool Json = false;
    std::string PngDir;
};

// Writes one picture per panel and one preview per side; false on the first
// file that cannot be written.
bool WritePictures(const std::vector<uint8_t>& bytes, const inspect::StreamReport& report,
                   const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "zephra inspect: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return false;
    }
    for (const inspect::Card& card : report.Cards) {
        if (card.EncodeOnly) {
            continue;
        }
        for (const inspect::Side& side : card.Sides) {
            const std::string stem = "card" + std::to_string(card.Number) + "-" + side.Name;
            std::string why;
            for (const inspect::Panel& panel : side.Panels) {
                inspect::Image image;
                if (!inspect::RenderPanel(bytes, side, panel, &image, &why)) {
                    continue; // a panel without decodable lines has no picture
                }
                auto path = dir / (stem + "-" + inspect::PanelColourName(panel.Colour) + ".png");
                if (!inspect::WritePng(path, image, &why)) {
                    std::fprintf(stderr, "zephra inspect: %s\n", why.c_str());
                    return false;
                }
            }
            inspect::Image preview;
            if (inspect::RenderSidePreview(bytes, side, &preview, &why)) {
                if (!inspect::WritePng(dir / (stem + "-preview.png"), preview, &why)) {
                    std::fprintf(stderr, "zephra inspect: %s\n", why.c_str());
                    return false;
                }
            }
        }
    }
    return true;
}

int RunInspect(const InspectOptions& options) {
    std::vector<uint8_t> bytes;
    inspect::StreamReport report;
    std::string error;
    if (!inspect::InspectFile(options.File, &bytes, &report, &error)) {
        std::fprintf(stderr, "zephra inspect: %s\n", error.c_str());
        return 2;
    }
    if (options.Json) {
        std::string text =
            inspect::ToJson(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("%s\n", text.c_str());
    } else {
        std::fputs(inspect::FormatText(report).c_str(), stdout);
    }
    if (!options.PngDir.empty() && !WritePictures(bytes, report, options.PngDir)) {
        return 2;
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
    cmd->callback([&options] { options.Result = RunInspect(inspectOptions); });
}

} // namespace zephra::tools
