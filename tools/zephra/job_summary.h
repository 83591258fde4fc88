// What a job really holds, read back from its spool stream before it is
// delivered: the cards and sides the driver wrote, so that the tool reports
// what was printed rather than what was asked for (a blank page writes
// nothing; a side of an unknown colour format writes a header and no ink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

struct JobSummary {
    bool ReadBack = true;                     // false: too large to read back, counted by its pages
    size_t Pages = 0;                         // pages the document drew
    size_t Cards = 0;                         // cards in the stream
    size_t Sides = 0;                         // sides in the stream
    size_t Blank = 0;                         // pages that became no side
    std::vector<std::string> SidesWithoutInk; // "card 2 back", for each
};

// Streams above this many bytes are not read back: a batch of some hundred
// cards. Only headers and block ends are read, but the pages they lie on
// stay mapped until the end of the reading, a few for every card.
inline constexpr uintmax_t kReadBackLimit = uintmax_t{256} << 20;

// nullopt and *error when the stream cannot be read. A stream above the
// limit is counted by the pages, paired as the driver pairs them.
std::optional<JobSummary> SummariseJob(const std::filesystem::path& spoolFile, size_t pages,
                                       bool bothSides, std::string* error,
                                       uintmax_t limit = kReadBackLimit);

// "2 pages (1 card)", and the pages that were not sent.
std::string DescribeJob(const JobSummary& summary);

} // namespace zephra::tools
