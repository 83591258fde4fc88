// The panel blocks of a side and the fitting of their lines: a block's
// size is matched against the line sizes of both head layouts, compressed
// or not; and the reading of a panel's lines back.
#include "tools/readback/reader.h"
#include "tools/readback/sha256.h"

#include <algorithm>
#include <cstring>

namespace zephra::inspect::detail {

// --- Panel blocks ---------------------------------------------------------

namespace {

// Finds where the panel blocks of a side begin and end, works out how their lines are laid out,
// and decodes those lines one at a time. ReadBlocks walks the announced sizes, checks terminators
// and moves the stream position; at full depth it has MeasureLines try the known line sizes on
// each block that is not empty. The outcome is stored in the Panel, which LineReader later needs
// to decode the same bytes again. Fitting and decoding apply the same run-length rules, so a
// change to one must be made in the other.
struct LineCandidate {
    size_t LineSize;
    HeadLayout Layout;
    bool Resin;
};
// Sizes are planes times plane bytes: 6 * 84 = 504 and 7 * 96 = 672. Equal scores go to the
// earlier entry, so the order matters.
constexpr LineCandidate kLevelLines[] = {{504, HeadLayout::Linear, false},
                                         {672, HeadLayout::Interleaved, false}};
// Black may also be resin, with a single plane. Uncompressed, 84 divides both 504 and 672, so a
// block of level lines also fits as resin lines, and the announced width has to decide.
constexpr LineCandidate kBlackLines[] = {{84, HeadLayout::Linear, true},
                                         {96, HeadLayout::Interleaved, true},
                                         {504, HeadLayout::Linear, false},
                                         {672, HeadLayout::Interleaved, false}};

struct LineFit {
    bool Exact = false; // every line decodes to the line size, nothing left over
    size_t Lines = 0;   // lines that decode
    size_t BadOffset = 0;
    std::string Problem;
};

// For 1000 bytes and lines of 504 this gives 1 line, 496 bytes left over, and a bad offset 504
// bytes into the block.
LineFit FitUncompressed(size_t size, size_t lineSize, size_t offset) {
    LineFit fit;
    fit.Lines = size / lineSize;
    fit.Exact = size % lineSize == 0;
    if (!fit.Exact) {
        fit.BadOffset = offset + fit.Lines * lineSize;
        fit.Problem = Format("%zu bytes are not whole lines of %zu bytes (%zu left over)", size,
                             lineSize, size % lineSize);
    }
    return fit;
}

// Walks the run-length blocks: a header below 80 copies header + 1 bytes,
// one from 80 up repeats the next byte 257 - header times. Lines are
// compressed one by one, so a line ends exactly at a block boundary.
LineFit FitCompressed(std::span<const uint8_t> block, size_t lineSize, size_t offset) {
    LineFit fit;
    size_t pos = 0;
    size_t fill = 0;
    size_t lineStart = 0;
    while (pos < block.size()) {
        uint8_t h = block[pos];
        // Headers 00..7F give 1..128 copied bytes, and 80..FF give runs of 129 down to 2. A blank
        // resin line of 84 bytes can thus be AD 00, since 257 - 173 = 84.
        size_t length = h < 0x80 ? size_t{h} + 1 : 257 - size_t{h};
        size_t coded = h < 0x80 ? length : 1;
        // pos is below the block size here, so the subtraction cannot wrap.
        if (coded > block.size() - pos - 1) {
            fit.BadOffset = offset + pos;
            fit.Problem =
                Format("line %zu: its last code runs past the end of the block", fit.Lines + 1);
            return fit;
        }
        if (fill + length > lineSize) {
            // The fault points at the start of the line, not at the code that overflowed it,
            // because the wrong length may come from an earlier code.
            fit.BadOffset = offset + lineStart;
            fit.Problem =
                Format("line %zu decodes to more than %zu bytes", fit.Lines + 1, lineSize);
            return fit;
        }
        fill += length;
        pos += 1 + coded;
        if (fill == lineSize) {
            ++fit.Lines;
            fill = 0;
            lineStart = pos;
        }
    }
    // The block ended inside a line, though all its codes were complete.
    if (fill != 0) {
        fit.BadOffset = offset + lineStart;
        fit.Problem =
            Format("line %zu decodes to %zu bytes, not %zu", fit.Lines + 1, fill, lineSize);
        return fit;
    }
    fit.Exact = true;
    return fit;
}

} // namespace

// Offset and Size must be set and lie within the stream. The panel itself joins side.Panels only
// afterwards, so the loop below sees just the earlier ones.
void Reader::MeasureLines(const Side& side, Panel* panel) {
    const HeaderSettings& s = side.Head.Settings;
    // A layout the side's other panels already settled wins over the
    // header's hint.
    HeadLayout preferred = s.LayoutHint;
    bool certain = s.LayoutCertain;
    for (const Panel& other : side.Panels) {
        if (other.AllLinesDecode) {
            preferred = other.Layout;
            certain = true;
            break;
        }
    }
    std::span<const LineCandidate> candidates = panel->Colour == PanelColour::Black
                                                    ? std::span<const LineCandidate>(kBlackLines)
                                                    : std::span<const LineCandidate>(kLevelLines);
    bool modes[2] = {false, true}; // uncompressed, compressed
    size_t modeCount = 2;
    // A header that states the compression rules out the other mode; otherwise both are tried,
    // uncompressed first.
    if (s.Compressed) {
        modes[0] = *s.Compressed;
        modeCount = 1;
    }
    std::span<const uint8_t> block(b_.data() + panel->Offset, panel->Size);

    // Starting below 0 makes the first candidate win at least once, so bestCandidate is never null
    // after the loops.
    int bestScore = -1;
    LineFit best;
    const LineCandidate* bestCandidate = nullptr;
    bool bestCompressed = false;
    for (size_t m = 0; m < modeCount; ++m) {
        for (const LineCandidate& cand : candidates) {
            LineFit fit = modes[m] ? FitCompressed(block, cand.LineSize, panel->Offset)
                                   : FitUncompressed(block.size(), cand.LineSize, panel->Offset);
            int score = 0;
            if (fit.Exact && fit.Lines > 0) {
                // An exact fit with the announced line count scores 8 and beats another exact fit
                // in the preferred layout, 4 + 2 = 6. For 512064 uncompressed black bytes, lines
                // of 84 give 6096 and lines of 504 give 1016; a width of 1016 settles on 504.
                score = s.Width && *s.Width == fit.Lines ? 8 : 4;
            }
            if (cand.Layout == preferred) {
                // When nothing fits exactly, this alone chooses, so the fault is described in
                // terms of the likeliest layout.
                score += 2;
            }
            if (score > bestScore) {
                bestScore = score;
                best = fit;
                bestCandidate = &cand;
                bestCompressed = modes[m];
            }
        }
    }
    const char* colour = PanelColourName(panel->Colour);
    // The fields are filled in even when the fit is poor, as the pictures draw the lines that do
    // decode.
    panel->LineSize = bestCandidate->LineSize;
    panel->Layout = bestCandidate->Layout;
    panel->Resin = bestCandidate->Resin;
    panel->Compressed = bestCompressed;
    panel->Lines = best.Lines;
    panel->AllLinesDecode = best.Exact && best.Lines > 0;
    if (!panel->AllLinesDecode) {
        AddFault(best.Exact ? panel->Offset : best.BadOffset,
                 Format("%s: panel %s: %s", SideLabel().c_str(), colour,
                        best.Exact ? "the block holds no line" : best.Problem.c_str()));
        return;
    }
    if (s.Width && *s.Width != panel->Lines) {
        AddFault(panel->Offset, Format("%s: panel %s has %zu lines, ,WID announces %u",
                                       SideLabel().c_str(), colour, panel->Lines, *s.Width));
    }
    // A layout that was only hinted at may be wrong, so a mismatch is a fault only when the layout
    // is certain. The measured one is kept either way.
    if (certain && preferred != panel->Layout) {
        AddFault(panel->Offset, Format("%s: panel %s has lines of the %s head layout, the side "
                                       "is %s",
                                       SideLabel().c_str(), colour, HeadLayoutName(panel->Layout),
                                       HeadLayoutName(preferred)));
    }
}

namespace {

// The result counts from the start of hay, not from the search position, and SIZE_MAX means not
// found.
size_t FindBytes(std::span<const uint8_t> hay, size_t from, const uint8_t* needle, size_t n) {
    if (from > hay.size()) {
        return SIZE_MAX;
    }
    auto it =
        std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle, needle + n);
    return it == hay.end() ? SIZE_MAX : static_cast<size_t>(it - hay.begin());
}

} // namespace

// *pos must not lie past the end of the stream. On success it is left just after the closing 03;
// on failure it stays where the stream stopped making sense.
bool Reader::ReadBlocks(Side* side, size_t* pos) {
    const HeaderSettings& s = side->Head.Settings;
    // k is the colour and also the index into the sizes, commands and terminators, so those tables
    // must share the order of PanelColour.
    for (size_t k = 0; k < 4; ++k) {
        if (!s.Sizes[k]) {
            continue;
        }
        Panel panel;
        panel.Colour = static_cast<PanelColour>(k);
        panel.Offset = *pos;
        panel.Announced = *s.Sizes[k];
        const char* colour = PanelColourName(panel.Colour);
        const uint32_t announced = *s.Sizes[k];
        const size_t remaining = b_.size() - *pos;
        // The order of the tests matters: the first keeps the subtraction from wrapping, and the
        // second keeps memcmp inside the stream.
        if (announced <= remaining && remaining - announced >= 3 &&
            std::memcmp(b_.data() + *pos + announced, kTerminators[k], 3) == 0) {
            panel.Size = announced;
            panel.TerminatorFound = true;
        } else {
            // The announced size is wrong, so the first terminator from the block's start sets the
            // size, whether shorter or longer than announced.
            size_t t = FindBytes(b_, *pos, kTerminators[k], 3);
            if (t == SIZE_MAX) {
                // Without a terminator the block is cut to what the stream holds, and its lines
                // are still measured so they can be drawn.
                panel.Size = std::min<size_t>(announced, remaining);
                AddFault(*pos, Format("%s: panel %s: ,%s announces %u bytes and no terminator "
                                      "%s follows; the stream stops making sense here",
                                      SideLabel().c_str(), colour, kSizeCommand[k], announced,
                                      kTerminatorText[k]));
                if (panel.Size > 0 && depth_ == Depth::Everything) {
                    MeasureLines(*side, &panel);
                }
                side->Panels.push_back(panel);
                return false;
            }
            panel.Size = t - *pos;
            panel.TerminatorFound = true;
            AddFault(*pos, Format("%s: panel %s: ,%s announces %u bytes but its terminator %s "
                                  "follows after %zu bytes",
                                  SideLabel().c_str(), colour, kSizeCommand[k], announced,
                                  kTerminatorText[k], panel.Size));
        }
        if (panel.Size == 0) {
            AddFault(*pos, Format("%s: panel %s is empty", SideLabel().c_str(), colour));
        } else if (depth_ == Depth::Everything) {
            MeasureLines(*side, &panel);
        }
        if (depth_ == Depth::Everything) {
            panel.Sha256 = Sha256(b_.subspan(panel.Offset, panel.Size));
        }
        *pos += panel.Size + 3;
        side->Panels.push_back(panel);
    }
    if (*pos >= b_.size()) {
        AddFault(*pos, Format("%s: the stream ends before the 03 that closes the side",
                              SideLabel().c_str()));
        return false;
    }
    if (b_[*pos] != kSideEnd) {
        AddFault(*pos, Format("%s: expected 03 closing the side, found %02X; the stream stops "
                              "making sense here",
                              SideLabel().c_str(), b_[*pos]));
        return false;
    }
    ++*pos;
    side->Closed = true;
    return true;
}

} // namespace zephra::inspect::detail

namespace zephra::inspect {

LineReader::LineReader(std::span<const uint8_t> stream, const Panel& panel) {
    // The offset is tested first so that the subtraction after it cannot wrap. LineSize is 0 for a
    // panel that was never measured.
    if (panel.LineSize == 0 || panel.Offset > stream.size() ||
        panel.Size > stream.size() - panel.Offset) {
        return;
    }
    block_ = stream.subspan(panel.Offset, panel.Size);
    lineSize_ = panel.LineSize;
    linesLeft_ = panel.Lines;
    compressed_ = panel.Compressed;
}

// out must have room for a full line. After a false result it may be partly overwritten, and later
// calls return false too, because linesLeft_ is set to 0.
bool LineReader::Next(uint8_t* out) {
    if (linesLeft_ == 0) {
        return false;
    }
    if (!compressed_) {
        if (lineSize_ > block_.size() - pos_) {
            linesLeft_ = 0;
            return false;
        }
        std::memcpy(out, block_.data() + pos_, lineSize_);
        pos_ += lineSize_;
        --linesLeft_;
        return true;
    }
    size_t fill = 0;
    while (fill < lineSize_) {
        if (pos_ >= block_.size()) {
            linesLeft_ = 0;
            return false;
        }
        uint8_t h = block_[pos_];
        size_t length = h < 0x80 ? size_t{h} + 1 : 257 - size_t{h};
        size_t coded = h < 0x80 ? length : 1;
        // A code that passes the end of the line or of the block stops the reading before a byte
        // of it is copied, so out is never overrun.
        if (coded > block_.size() - pos_ - 1 || length > lineSize_ - fill) {
            linesLeft_ = 0;
            return false;
        }
        if (h < 0x80) {
            std::memcpy(out + fill, block_.data() + pos_ + 1, length);
        } else {
            std::memset(out + fill, block_[pos_ + 1], length);
        }
        fill += length;
        pos_ += 1 + coded;
    }
    --linesLeft_;
    return true;
}

} // namespace zephra::inspect
