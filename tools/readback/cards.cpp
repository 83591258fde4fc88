// Assembling the stream into cards: each side read in turn, placed as a
// front or back, and the checks across the sides of a document.
#include "tools/readback/reader.h"

namespace zephra::inspect::detail {

// --- Sides and cards ------------------------------------------------------

bool Reader::ReadSide(Side* side) {
    side->Offset = pos_;
    // ReadHeader starts at Head.Offset, not at pos_, so this must be set before the call.
    side->Head.Offset = pos_;
    // The side's name is known only once its header is read; until then a
    // pending front makes this the back.
    cardNumber_ = frontPending_ ? static_cast<unsigned>(report_.Cards.size())
                                : static_cast<unsigned>(report_.Cards.size() + 1);
    sideName_ = frontPending_ ? "back" : "front";
    // A failed header does not return at once, because the side still needs its name and pos_
    // still has to be set from whatever was read.
    bool ok = ReadHeader(&side->Head);
    const HeaderSettings& s = side->Head.Settings;
    // Page 2 alone makes a back; a header with any other page, or with none, counts as a front.
    side->Name = (s.Page == 2u) ? "back" : "front";
    // Keep this the same test as the first branch of PlaceSide. With three cards in the report and
    // the third waiting for its back, a two-sided page 2 stays card 3, while another side becomes
    // card 4.
    const bool joinsFront = frontPending_ && s.TwoSided == true && s.Page == 2u;
    cardNumber_ = static_cast<unsigned>(report_.Cards.size() + (joinsFront ? 0 : 1));
    sideName_ = side->Name;
    // Head.Size counts from the first preamble byte, so the sum is where the header's bytes end
    // and the blocks begin.
    size_t pos = side->Head.Offset + side->Head.Size;
    if (ok) {
        ok = ReadBlocks(side, &pos);
    }
    pos_ = pos;
    return ok;
}

// While frontPending_ is set, the last card in the report holds a front still waiting for its
// back.
void Reader::PlaceSide(Side side) {
    const HeaderSettings& s = side.Head.Settings;
    const bool twoSided = s.TwoSided == true;
    const bool back = s.Page == 2u;
    if (twoSided && back && frontPending_) {
        report_.Cards.back().Sides.push_back(std::move(side));
        frontPending_ = false;
        return;
    }
    // ReadSide called this side a front for want of a page, hence the new name below.
    if (frontPending_ && !side.Head.Closed && !s.Page) {
        // A back side cut off before it says what it is.
        side.Name = "back";
        report_.Cards.back().Sides.push_back(std::move(side));
        frontPending_ = false;
        return;
    }
    // The new side does not continue the waiting card, which stays with one side. The fault is
    // worded before the new card is added, so the size is still the waiting card's number.
    if (frontPending_) {
        AddFault(side.Offset, Format("card %u: the two-sided card has no back side",
                                     static_cast<unsigned>(report_.Cards.size())));
        frontPending_ = false;
    }
    Card card;
    card.Number = static_cast<unsigned>(report_.Cards.size() + 1);
    card.TwoSided = twoSided;
    card.EncodeOnly = s.EncodeOnly;
    // A lone back becomes a card of its own and leaves frontPending_ false, so the next side
    // cannot join it.
    if (twoSided && back) {
        AddFault(side.Offset, Format("card %u: the back side of a two-sided card without its "
                                     "front",
                                     card.Number));
    } else if (twoSided) {
        frontPending_ = true;
    }
    card.Sides.push_back(std::move(side));
    report_.Cards.push_back(std::move(card));
}

// Checks across sides: what a front announces of its back, and the start
// word's holographic overcoat flag, which every card of the document shares.
void Reader::FinishCards() {
    // Run clears the flag after a side that could not be read, so a broken stream is not also
    // blamed for a missing back.
    if (frontPending_) {
        AddFault(report_.Size, Format("card %u: the two-sided card has no back side",
                                      static_cast<unsigned>(report_.Cards.size())));
    }
    // The fourth stream byte is the top byte of the word: 00 00 10 01 reads as 0x01100000, which
    // gives 1 here.
    const bool wordHolographic = report_.StartWord && (*report_.StartWord >> 24) == 1;
    bool flagged = false;
    for (const Card& card : report_.Cards) {
        for (const Side& side : card.Sides) {
            if (side.Head.Settings.HolographicOvercoat && report_.StartWord && !wordHolographic &&
                !flagged) {
                AddFault(side.Offset, Format("card %u side %s has ,USFON but the start word "
                                             "announces no holographic overcoat",
                                             card.Number, side.Name.c_str()));
                flagged = true;
            }
        }
        // A header that was cut off may have lost its image or overcoat command, so only two
        // closed headers are compared.
        if (!card.TwoSided || card.Sides.size() != 2 || !card.Sides[0].Head.Closed ||
            !card.Sides[1].Head.Closed) {
            continue;
        }
        const HeaderSettings& front = card.Sides[0].Head.Settings;
        const HeaderSettings& back = card.Sides[1].Head.Settings;
        const std::string& bac = front.BackAnnounce;
        std::string expected;
        // A back with ,IMFBGR, ,CLRK and ,OVRON gives "C", then "CK", then "CKO". Without a known
        // image format the text stays empty and gets no "O" either.
        if (back.ImageFormat == "BGR") {
            bool hasClrK = false;
            for (const Command& c : card.Sides[1].Head.Commands) {
                hasClrK = hasClrK || (c.Name == "CLR" && c.Parameter == "K");
            }
            expected = hasClrK ? "CK" : "C";
        } else if (back.ImageFormat == "BGRK") {
            expected = "CK";
        } else if (back.ImageFormat == "K") {
            expected = "K";
        }
        if (!expected.empty() && back.OvercoatOn) {
            expected += "O";
        }
        if (bac != expected) {
            AddFault(card.Sides[0].Offset,
                     Format("card %u: the front announces the back as %s%s, its header says %s%s",
                            card.Number, bac.empty() ? "nothing" : ",BAC", bac.c_str(),
                            expected.empty() ? "nothing" : ",BAC", expected.c_str()));
        }
    }
}

// The report is moved out on every return, so a Reader is good for one run.
StreamReport Reader::Run() {
    if (b_.empty()) {
        AddFault(0, "the stream is empty");
        return std::move(report_);
    }
    if (b_[0] == kPreambleByte) {
        AddFault(0, "the stream has no start word");
    } else if (b_.size() < 4) {
        AddFault(0, Format("the stream ends inside the start word (%zu bytes)", b_.size()));
        return std::move(report_);
    } else {
        // Each byte is widened before its shift, so the result depends neither on the host's byte
        // order nor on int. An unexpected word is reported but still stored, and reading goes on.
        uint32_t word =
            uint32_t{b_[0]} | uint32_t{b_[1]} << 8 | uint32_t{b_[2]} << 16 | uint32_t{b_[3]} << 24;
        report_.StartWord = word;
        if (word != 0x00100000u && word != 0x01100000u) {
            AddFault(0, Format("start word %02X %02X %02X %02X, expected 00 00 10 00 or "
                               "00 00 10 01",
                               b_[0], b_[1], b_[2], b_[3]));
        }
        pos_ = 4;
    }
    while (pos_ < b_.size()) {
        if (b_[pos_] != kPreambleByte) {
            size_t n = std::min<size_t>(8, b_.size() - pos_);
            AddFault(pos_, Format("%zu trailing bytes where a card header should begin: %s%s",
                                  b_.size() - pos_, EscapeBytes({b_.data() + pos_, n}).c_str(),
                                  b_.size() - pos_ > n ? "..." : ""));
            break;
        }
        Side side;
        bool ok = ReadSide(&side);
        // The side is placed even if reading it failed, so the report shows how far it got.
        PlaceSide(std::move(side));
        if (!ok) {
            frontPending_ = false; // the stream already stops making sense
            break;
        }
    }
    FinishCards();
    return std::move(report_);
}

} // namespace zephra::inspect::detail
