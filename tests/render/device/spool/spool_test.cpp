// Spool writing: the checked write, the chunked write of large blocks, a
// side's panel blocks in wire order, and the stop at the first failed or
// short write.
#include "render/device/spool.h"

#include "tests/support/spool_recorder.h"
#include "win_error.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace zephra::test {
namespace {

// Runs the spool functions on a zeroed record that has just its marks, its printer handle and its
// panels filled in. The handle belongs to the recorder, so tests compare the writes it received
// with slices of the buffer SetPanels built. That buffer holds cyan, magenta, yellow, black, while
// the wire order is yellow, magenta, cyan, black, and the expected offsets follow from this.
class SpoolTest : public ::testing::Test {
  protected:
    SpoolTest() {
        // Four characters are copied, without the terminating zero.
        std::memcpy(pdev_.Signature, "Tov1", 4);
        std::memcpy(pdev_.SignatureEnd, "Tov1", 4);
        pdev_.Printer = rec_.Handle();
    }
    // Gives the side its four blocks, each filled with its own pattern so a
    // misplaced slice shows.
    void SetPanels(DWORD cyan, DWORD magenta, DWORD yellow, DWORD black) {
        // Widened before adding, so the sum is not cut to 32 bits.
        data_.resize(static_cast<size_t>(cyan) + magenta + yellow + black);
        size_t at = 0;
        const DWORD sizes[4] = {cyan, magenta, yellow, black};
        const uint8_t seeds[4] = {0x10, 0x40, 0x70, 0xA0};
        for (int b = 0; b < 4; ++b) {
            for (DWORD i = 0; i < sizes[b]; ++i) {
                // The seeds lie 48 apart and the pattern spans 29 values, so no two blocks share a
                // byte value: cyan has 0x10 to 0x2C, magenta starts at 0x40.
                data_[at++] = static_cast<uint8_t>(seeds[b] + i % 29);
            }
        }
        PanelSet& p = pdev_.Panels;
        // Clears what an earlier call or test step set, such as a changed Used or BlackBytes.
        p = PanelSet{};
        p.Data = data_.empty() ? nullptr : data_.data();
        p.Used = static_cast<DWORD>(data_.size());
        p.CyanBytes = cyan;
        p.MagentaBytes = magenta;
        p.YellowBytes = yellow;
        p.BlackBytes = black;
        // The flags are separate from the sizes, so a test can clear one and leave the block in
        // the buffer.
        p.HasCyan = cyan != 0;
        p.HasMagenta = magenta != 0;
        p.HasYellow = yellow != 0;
        p.HasBlack = black != 0;
    }
    // A slice in the form the recorder keeps its writes in. offset + n must not pass the end of
    // data_.
    std::string Block(DWORD offset, DWORD n) const {
        return std::string(data_.begin() + offset, data_.begin() + offset + n);
    }

    SpoolRecorder rec_;
    CardPdev pdev_{};
    std::vector<uint8_t> data_;
};

// Sizes in the order of the writes, for blocks too long to spell out.
std::vector<DWORD> WriteSizes(const SpoolRecorder& rec) {
    std::vector<DWORD> sizes;
    for (const auto& w : rec.Writes()) {
        sizes.push_back(static_cast<DWORD>(w.size()));
    }
    return sizes;
}

TEST_F(SpoolTest, WriteChunkedCutsBlocksInto32766BytePieces) {
    struct Row {
        const char* Name;
        DWORD Bytes;
        std::vector<DWORD> Pieces;
    };
    // The rows sit on both sides of each limit. 70000 bytes give two full pieces and 70000 - 2 *
    // 32766 = 4468 in the last.
    const Row rows[] = {
        {"empty", 0, {}},
        {"one-byte", 1, {1}},
        {"one-piece-less-one", 32765, {32765}},
        {"exactly-one-piece", 32766, {32766}},
        {"one-piece-and-a-byte", 32767, {32766, 1}},
        {"two-whole-pieces", 65532, {32766, 32766}},
        {"seventy-thousand", 70000, {32766, 32766, 4468}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        rec_.Sink().Clear();
        std::vector<uint8_t> block(row.Bytes);
        for (DWORD i = 0; i < row.Bytes; ++i) {
            // The second term keeps pieces from looking alike: byte 0 is 0 while byte 32766, the
            // first of the second piece, is 116. A piece sent twice or out of order changes the
            // joined bytes.
            block[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        EXPECT_TRUE(WriteChunked(&pdev_, block.data(), row.Bytes));
        EXPECT_EQ(WriteSizes(rec_), row.Pieces);
        EXPECT_EQ(rec_.Bytes(), block);
    }
}

// Each fault is set just before the write it hits, counted from there, so 1 means the next write.
TEST_F(SpoolTest, WriteSpoolCountsOnlyWholeWrites) {
    // Nothing to write succeeds without a call.
    EXPECT_TRUE(WriteSpool(&pdev_, nullptr, 0));
    EXPECT_EQ(rec_.Sink().Calls(), 0u);

    EXPECT_TRUE(WriteSpool(&pdev_, "abc", 3));
    rec_.Sink().ShortenWrite(1, 2);
    EXPECT_FALSE(WriteSpool(&pdev_, "def", 3)) << "two of three bytes is a failed write";
    rec_.Sink().FailWrite(1);
    EXPECT_FALSE(WriteSpool(&pdev_, "ghi", 3));
    // The short write leaves its two accepted bytes behind and the failed one leaves nothing:
    // "abc", then "de".
    EXPECT_EQ(Printable(rec_.Bytes()), "abcde");
    // Failed and short writes count as calls too; the empty write does not.
    EXPECT_EQ(rec_.Sink().Calls(), 3u);
}

TEST_F(SpoolTest, WritePanelsSendsYellowMagentaCyanBlackThenEtx) {
    struct Row {
        const char* Name;
        DWORD Cyan, Magenta, Yellow, Black;
        // Offsets into the buffer and sizes of the expected blocks, in the
        // order they must appear, with their terminators.
        std::vector<std::pair<std::string, std::pair<DWORD, DWORD>>> Blocks;
    };
    // The closing strings are split after \x1C because B is a hex digit and would otherwise be
    // read as part of the escape. In all-four the buffer holds cyan at 0, magenta at 100, yellow
    // at 300 and black at 600.
    const Row rows[] = {
        {"nothing", 0, 0, 0, 0, {}},
        {"only-yellow",
         0,
         0,
         120,
         0,
         {{"\x1C"
           "B:",
           {0, 120}}}},
        {"only-black",
         0,
         0,
         0,
         40,
         {{"\x1C"
           "K:",
           {0, 40}}}},
        {"all-four",
         100,
         200,
         300,
         50,
         {{"\x1C"
           "B:",
           {300, 300}},
          {"\x1C"
           "G:",
           {100, 200}},
          {"\x1C"
           "R:",
           {0, 100}},
          {"\x1C"
           "K:",
           {600, 50}}}},
        {"colour-without-black",
         10,
         20,
         30,
         0,
         {{"\x1C"
           "B:",
           {30, 30}},
          {"\x1C"
           "G:",
           {10, 20}},
          {"\x1C"
           "R:",
           {0, 10}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        rec_.Sink().Clear();
        SetPanels(row.Cyan, row.Magenta, row.Yellow, row.Black);
        // Each block is one write and its closing string another. With no blocks, the final \x03
        // is still sent.
        std::vector<std::string> expected;
        for (const auto& [closing, slice] : row.Blocks) {
            expected.push_back(Block(slice.first, slice.second));
            expected.push_back(closing);
        }
        expected.push_back("\x03");
        EXPECT_TRUE(WritePanels(&pdev_));
        EXPECT_EQ(rec_.Writes(), expected);
    }
}

TEST_F(SpoolTest, WritePanelsSkipsBlocksWithoutContentButKeepsTheirPlace) {
    // A cyan block of zeros is not sent, yet the blocks after it still lie
    // behind it in the buffer.
    SetPanels(64, 32, 16, 8);
    // Only the flags are cleared; CyanBytes stays 64. Yellow therefore starts at 64 + 32 = 96, and
    // would be looked for at 32 if the skipped cyan were not counted.
    pdev_.Panels.HasCyan = 0;
    pdev_.Panels.HasBlack = 0;
    EXPECT_TRUE(WritePanels(&pdev_));
    const std::vector<std::string> expected = {Block(96, 16),
                                               "\x1C"
                                               "B:",
                                               Block(64, 32),
                                               "\x1C"
                                               "G:",
                                               "\x03"};
    EXPECT_EQ(rec_.Writes(), expected);
}

TEST_F(SpoolTest, WritePanelsChunksLargeBlocks) {
    SetPanels(0, 0, 70000, 0);
    EXPECT_TRUE(WritePanels(&pdev_));
    // The last two writes are the three-byte closing string and the final \x03; neither is joined
    // to the data.
    EXPECT_EQ(WriteSizes(rec_), (std::vector<DWORD>{32766, 32766, 4468, 3, 1}));
}

TEST_F(SpoolTest, WritePanelsRefusesBlocksBeyondTheBuffer) {
    SetPanels(10, 10, 10, 10);
    // The blocks add up to 40, one more than the buffer is said to hold.
    pdev_.Panels.Used = 39;
    EngSetLastError(0);
    EXPECT_FALSE(WritePanels(&pdev_));
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_PARAMETER));
    // The sizes are checked before the first write, so even the blocks that would fit are not
    // sent.
    EXPECT_EQ(rec_.Sink().Calls(), 0u) << "nothing may be read past the buffer or written";

    // Sizes whose sum wraps around 32 bits are no way round the check.
    SetPanels(10, 10, 10, 10);
    // 30 + 4294967275 is 9 in 32 bits, well below the 40 bytes in use, so a 32-bit sum would let
    // this through.
    pdev_.Panels.BlackBytes = UINT_MAX - 20;
    EXPECT_FALSE(WritePanels(&pdev_));
    EXPECT_EQ(rec_.Sink().Calls(), 0u);
}

// The first failed or short write at any position ends WritePanels at once
// with FALSE; what came before it stands and nothing follows it.
TEST_F(SpoolTest, WritePanelsStopsAtTheFirstFailedOrShortWrite) {
    // Sizes chosen so that faults hit first pieces, last pieces, closing strings and the final
    // byte. Yellow takes 2 pieces and a closing string, magenta 1 and 1, cyan 2 and 1, black 1 and
    // 1, then \x03: 11 writes.
    SetPanels(40000, 300, 32767, 77);
    ASSERT_TRUE(WritePanels(&pdev_));
    // A copy, since the recorder is cleared before each faulty run.
    const auto clean = rec_.Sink().Records();
    ASSERT_EQ(clean.size(), 11u);

    enum class Fault { Fail, ShortToNothing, ShortByOne };
    for (Fault fault : {Fault::Fail, Fault::ShortToNothing, Fault::ShortByOne}) {
        for (unsigned n = 1; n <= clean.size(); ++n) {
            SCOPED_TRACE(::testing::Message()
                         << "fault " << static_cast<int>(fault) << " at write " << n);
            rec_.Sink().Clear();
            if (fault == Fault::Fail) {
                rec_.Sink().FailWrite(n);
            } else {
                // 0 lets no byte through; UINT_MAX leaves off just the last byte, as the expected
                // bytes below show.
                rec_.Sink().ShortenWrite(n, fault == Fault::ShortToNothing ? 0 : UINT_MAX);
            }
            EXPECT_FALSE(WritePanels(&pdev_));
            // The faulty write is the last one made: it is neither tried again nor followed by
            // another.
            ASSERT_EQ(rec_.Sink().Calls(), n);
            std::vector<uint8_t> expected;
            // The n - 1 writes before the fault arrive whole; for n = 1 there are none.
            for (unsigned i = 0; i + 1 < n; ++i) {
                expected.insert(expected.end(), clean[i].Bytes.begin(), clean[i].Bytes.end());
            }
            if (fault == Fault::ShortByOne) {
                const auto& last = clean[n - 1].Bytes;
                // For a one-byte write, such as the final \x03, this adds nothing.
                expected.insert(expected.end(), last.begin(), last.end() - 1);
            }
            EXPECT_EQ(rec_.Bytes(), expected);
        }
    }
}

TEST(AllBytesEqualTest, ComparesEveryByte) {
    // A full colour page of 1016 by 642 pixels at three bytes each, 1956816 bytes.
    std::vector<BYTE> page(1016 * 642 * 3, 0xFF);
    const DWORD n = static_cast<DWORD>(page.size());
    struct Row {
        const char* Name;
        size_t Change; // index to change, or SIZE_MAX for none
        BYTE Value;
        DWORD Count;
        BOOL Expected;
    };
    // A count of 0 is equal to any value. The last row changes a byte just past the count, which
    // must not be looked at.
    const Row rows[] = {
        {"no-bytes", SIZE_MAX, 0xFF, 0, TRUE},
        {"no-bytes-any-value", SIZE_MAX, 0x00, 0, TRUE},
        {"one-equal", SIZE_MAX, 0xFF, 1, TRUE},
        {"one-different", SIZE_MAX, 0x00, 1, FALSE},
        {"whole-page-white", SIZE_MAX, 0xFF, n, TRUE},
        {"first-byte-differs", 0, 0xFF, n, FALSE},
        {"middle-byte-differs", page.size() / 2, 0xFF, n, FALSE},
        {"last-byte-differs", page.size() - 1, 0xFF, n, FALSE},
        {"difference-beyond-count", page.size() - 1, 0xFF, n - 1, TRUE},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so one row's change does not reach the next.
        std::vector<BYTE> bytes = page;
        if (row.Change != SIZE_MAX) {
            // 0xFE differs from 0xFF in a single bit, the smallest difference there is to find.
            bytes[row.Change] = 0xFE;
        }
        EXPECT_EQ(AllBytesEqual(bytes.data(), row.Value, row.Count), row.Expected) << row.Name;
    }
}

} // namespace
} // namespace zephra::test
