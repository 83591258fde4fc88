// The stream reader over a spool stream of the fuzzer's bytes: the
// structure, both reports of it, and the pictures of every panel and side
// the reader found (as inspect --png draws them, without writing files).
#include "tools/readback/image.h"
#include "tools/readback/report.h"
#include "tools/readback/stream.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const zephra::inspect::StreamReport report = zephra::inspect::InspectStream(bytes);
    zephra::inspect::FormatText(report);
    zephra::inspect::ToJson(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Pictures cost a page of memory each; a stream of many sides is not
    // drawn whole.
    int drawn = 0;
    for (const auto& card : report.Cards) {
        for (const auto& side : card.Sides) {
            if (++drawn > 4) {
                return 0;
            }
            std::string why;
            for (const auto& panel : side.Panels) {
                zephra::inspect::Image image;
                zephra::inspect::RenderPanel(bytes, side, panel, &image, &why);
            }
            zephra::inspect::Image preview;
            zephra::inspect::RenderSidePreview(bytes, side, &preview, &why);
        }
    }
    return 0;
}
