/*
 * Counts the cards and sides of a job by walking the structure of its spool stream, or from the
 * page count alone when the file is above the limit, and words the counts as one line. ReadBack
 * carries which of the two happened from SummariseJob to DescribeJob. An estimate takes each page
 * as one side, so it reports no blank pages and no sides without ink.
 */
#include "tools/zephra/job_summary.h"

#include "tools/readback/stream.h"

namespace zephra::tools {

namespace {

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::optional<JobSummary> SummariseJob(const std::filesystem::path& spoolFile, size_t pages,
                                       bool bothSides, std::string* error, uintmax_t limit) {
    std::error_code ec;
    // On failure file_size sets ec and returns the largest value, so !ec keeps an unreadable file
    // from passing as too large.
    if (std::filesystem::file_size(spoolFile, ec) > limit && !ec) {
        JobSummary estimate;
        estimate.ReadBack = false;
        estimate.Pages = pages;
        // Rounded up: 3 pages on both sides make 2 cards.
        estimate.Cards = bothSides ? (pages + 1) / 2 : pages;
        estimate.Sides = pages;
        return estimate;
    }
    inspect::StreamReport report;
    if (!inspect::InspectFileStructure(spoolFile.string(), &report, error)) {
        return std::nullopt;
    }
    JobSummary summary;
    summary.Pages = pages;
    summary.Cards = report.Cards.size();
    for (const inspect::Card& card : report.Cards) {
        summary.Sides += card.Sides.size();
        for (const inspect::Side& side : card.Sides) {
            // A card of stripe data alone (encode-only, or a blank face
            // with a stripe) is meant to have no ink.
            if (side.Panels.empty() && !card.EncodeOnly && side.Head.Tracks.empty()) {
                summary.SidesWithoutInk.push_back("card " + std::to_string(card.Number) + " " +
                                                  side.Name);
            }
        }
    }
    // Both counts are unsigned; the test keeps more sides than pages from wrapping round to a huge
    // number.
    summary.Blank = pages > summary.Sides ? pages - summary.Sides : 0;
    return summary;
}

std::string DescribeJob(const JobSummary& summary) {
    std::string text = Count(summary.Pages, "page", "pages") + " (" +
                       Count(summary.Cards, "card", "cards") +
                       (summary.ReadBack ? ")" : ", a job too large to read back and count)");
    if (summary.Blank > 0) {
        text += ", " + Count(summary.Blank, "blank page", "blank pages") + " not sent";
    }
    return text;
}

} // namespace zephra::tools
