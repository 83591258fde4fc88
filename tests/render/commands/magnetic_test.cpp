// The magnetic block of the job header: when it is written at all, the
// commands of each captured track, the framing characters and the text
// before a comma, and the stop at the first failed write.
#include "tests/render/commands/rig.h"

#include <climits>
#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// One job: Set changes a fresh rig, and Want holds the exact bytes the whole block must come to.
// Set is a plain function pointer, so the lambdas cannot capture, and whatever a row needs has to
// be written into the rig.
struct Row {
    const char* Name;
    void (*Set)(HeaderRig&);
    const char* Want;
};

const Row kRows[] = {
    {"encoder-absent",
     [](HeaderRig& r) {
         // Verify and a stored track are both set, so the empty result has to come from the model
         // flags and not from a lack of things to write.
         r.P()->ModelFlags = 0x65;
         r.P()->MagVerify = 1;
         r.SetTrack(0, "12345");
     },
     ""},
    {"back-side",
     [](HeaderRig& r) {
         // On the side with index 1 even the leading verify command is left out, although a track
         // is stored.
         r.Pdev.Side = 1;
         r.P()->SideFlags = 0x01;
         r.SetTrack(0, "12345");
     },
     ""},
    {"nothing-captured", [](HeaderRig&) {}, ",MGVOFF"},
    {"nothing-captured-verify", [](HeaderRig& r) { r.P()->MagVerify = 1; }, ",MGVON"},
    {"nothing-captured-start-position", [](HeaderRig& r) { r.P()->StartPosition = 20; },
     ",MGVOFF,SSP20"},
    {"track-1", [](HeaderRig& r) { r.SetTrack(0, "12345"); }, ",MGVOFF,MAG1,12345"},
    {"track-2-only", [](HeaderRig& r) { r.SetTrack(1, "67890"); }, ",MGVOFF,MAG2,67890"},
    {"tracks-1-and-3",
     [](HeaderRig& r) {
         r.SetTrack(0, "AAA");
         r.SetTrack(2, "CCC");
     },
     ",MGVOFF,MAG1,AAA,MAG3,CCC"},
    {"empty-track-text", [](HeaderRig& r) { r.SetTrack(0, ""); }, ",MGVOFF,MAG1,"},
    {"three-tracks-high-coercivity",
     [](HeaderRig& r) {
         // Coercivity is a single setting for the card, yet its command is repeated behind each
         // MAG command, ahead of that track's text.
         r.P()->Coercivity = kCoercivityHigh;
         r.SetTrack(0, "A");
         r.SetTrack(1, "B");
         r.SetTrack(2, "C");
     },
     ",MGVOFF,MAG1,COEH,A,MAG2,COEH,B,MAG3,COEH,C"},
    {"low-coercivity",
     [](HeaderRig& r) {
         r.P()->Coercivity = kCoercivityLow;
         r.SetTrack(0, "A");
     },
     ",MGVOFF,MAG1,COEL,A"},
    {"coercivity-0-is-no-command",
     [](HeaderRig& r) {
         r.P()->Coercivity = 0;
         r.SetTrack(0, "A");
     },
     ",MGVOFF,MAG1,A"},
    {"char-bits-track-2-only",
     [](HeaderRig& r) {
         // The settings arrays count from 0 and the commands from 1, so index 1 must show up
         // behind MAG2 and nowhere else.
         r.P()->TrackCharBits[1] = 5;
         r.SetTrack(0, "A");
         r.SetTrack(1, "B");
         r.SetTrack(2, "C");
     },
     ",MGVOFF,MAG1,A,MAG2,MPC5,B,MAG3,C"},
    {"density-per-track",
     [](HeaderRig& r) {
         r.P()->TrackDensity[0] = 210;
         r.P()->TrackDensity[2] = 75;
         r.SetTrack(0, "A");
         r.SetTrack(1, "B");
         r.SetTrack(2, "C");
     },
     ",MGVOFF,MAG1,BPI210,A,MAG2,B,MAG3,BPI75,C"},
    {"parity-and-lrc-codes",
     [](HeaderRig& r) {
         // Both arrays use the same codes: 0 gives OFF, 1 gives EVN, 2 gives ODD. The values are
         // shifted against each other, so no track has equal codes and a mix-up of parity with LRC
         // would change the output. Track 1, for example, has parity 0 and LRC 2, hence
         // PAROFF,LRCODD.
         const BYTE parity[3] = {0, 1, 2};
         const BYTE lrc[3] = {2, 0, 1};
         for (int i = 0; i < 3; ++i) {
             r.P()->TrackParity[i] = parity[i];
             r.P()->TrackLrc[i] = lrc[i];
         }
         r.SetTrack(0, "A");
         r.SetTrack(1, "B");
         r.SetTrack(2, "C");
     },
     ",MGVOFF,MAG1,PAROFF,LRCODD,A,MAG2,PAREVN,LRCOFF,B,MAG3,PARODD,LRCEVN,C"},
    {"parity-and-lrc-out-of-set",
     [](HeaderRig& r) {
         // A code outside 0 to 2 drops its command without failing the block; the track itself is
         // still written.
         r.P()->TrackParity[0] = 7;
         r.P()->TrackLrc[0] = 255;
         r.SetTrack(0, "A");
     },
     ",MGVOFF,MAG1,A"},
    {"start-and-end-characters",
     [](HeaderRig& r) {
         // 0x25 is '%' and 0x3F is '?'. The comma that ends the commands stands before the start
         // character, and the end character follows the text with no separator.
         r.P()->TrackStartChar[0] = 0x25;
         r.P()->TrackEndChar[0] = 0x3F;
         r.P()->TrackDensity[0] = 210;
         r.P()->TrackParity[0] = kParityOdd;
         r.SetTrack(0, "12345");
     },
     ",MGVOFF,MAG1,BPI210,PARODD,%12345?"},
    {"framing-suppressed-by-bit-8",
     [](HeaderRig& r) {
         // Both values have 0x100 set, so neither character is written, although their low bytes
         // are ';' and '?'.
         r.P()->TrackStartChar[1] = 0x13B;
         r.P()->TrackEndChar[1] = 0x1FF3F;
         r.SetTrack(1, "9");
     },
     ",MGVOFF,MAG2,9"},
    {"framing-low-byte-0",
     [](HeaderRig& r) {
         // Bit 8 is clear in both values, but the low byte is 0, and no zero byte may get into the
         // stream.
         r.P()->TrackStartChar[2] = 0x200;
         r.P()->TrackEndChar[2] = 0x0;
         r.SetTrack(2, "9");
     },
     ",MGVOFF,MAG3,9"},
    {"framing-uses-low-byte-only",
     [](HeaderRig& r) {
         // 0x23B and 0xFE3F have higher bits set but not 0x100, so framing stays on and the low
         // bytes 0x3B and 0x3F give ';' and '?'.
         r.P()->TrackStartChar[2] = 0x23B;
         r.P()->TrackEndChar[2] = 0xFE3F;
         r.SetTrack(2, "9");
     },
     ",MGVOFF,MAG3,;9?"},
    {"text-before-a-comma", [](HeaderRig& r) { r.SetTrack(0, "ABC,12345"); },
     ",MGVOFF,MAG1ABC,12345"},
    {"text-ending-in-a-comma",
     [](HeaderRig& r) {
         // Nothing is left behind the comma, but the framing is still written around that empty
         // rest. The part before the comma stays outside the framing.
         r.P()->TrackStartChar[0] = 0x25;
         r.P()->TrackEndChar[0] = 0x3F;
         r.SetTrack(0, "ABC,");
     },
     ",MGVOFF,MAG1ABC,%?"},
    {"text-starting-with-a-comma", [](HeaderRig& r) { r.SetTrack(0, ",123"); }, ",MGVOFF,MAG1,123"},
    {"only-the-first-comma-splits", [](HeaderRig& r) { r.SetTrack(1, "A,B,C"); },
     ",MGVOFF,MAG2A,B,C"},
    {"start-position-after-last-track",
     [](HeaderRig& r) {
         // The start position belongs to the block and not to a track: it comes once, behind the
         // last track written.
         r.P()->StartPosition = 20;
         r.SetTrack(0, "A");
         r.SetTrack(2, "C");
     },
     ",MGVOFF,MAG1,A,MAG3,C,SSP20"},
    {"start-position-0", [](HeaderRig& r) { r.P()->StartPosition = 0; }, ",MGVOFF,SSP0"},
};

TEST(MagneticBlockTest, Cases) {
    for (const Row& row : kRows) {
        // A new rig for each row keeps settings and tracks of one row out of the next. The writer
        // must also report success for rows that expect no output.
        HeaderRig rig;
        row.Set(rig);
        EXPECT_TRUE(WriteMagneticCommands(&rig.Pdev)) << row.Name;
        EXPECT_EQ(Printable(rig.Recorded()), Printable(std::string(row.Want)))
            << "row " << row.Name << ": magnetic block";
    }
}

TEST(MagneticBlockTest, EachPartIsItsOwnWriteAndTheTextStaysWhole) {
    HeaderRig rig;
    rig.P()->TrackStartChar[0] = 0x25;
    rig.P()->TrackEndChar[0] = 0x3F;
    rig.P()->TrackDensity[0] = 210;
    rig.P()->TrackParity[0] = kParityOdd;
    rig.SetTrack(0, "ABC,12345");
    ASSERT_TRUE(WriteMagneticCommands(&rig.Pdev));
    // The table compares only the joined bytes; this list also fixes where one write ends and the
    // next begins. "ABC" goes out behind the last track command, here PARODD, and not directly
    // behind MAG1.
    const std::vector<std::string> expected = {",MGVOFF", ",MAG1", ",BPI210", ",PARODD", "ABC",
                                               ",",       "%",     "12345",   "?"};
    EXPECT_EQ(rig.Rec.Writes(), expected);
    // The same captured string can be written again, as the failure test below does on one rig, so
    // the split at the comma must not alter it.
    EXPECT_STREQ(rig.Pdev.TrackData[0], "ABC,12345") << "the captured string must not be cut";
}

TEST(MagneticBlockTest, TrackCommandsRefuseBadArguments) {
    HeaderRig rig;
    // A null text, an index past the last track (2) and a null device are each refused before
    // anything reaches the printer, hence the call count of 0.
    EXPECT_FALSE(WriteTrackCommands(&rig.Pdev, nullptr, 0));
    EXPECT_FALSE(WriteTrackCommands(&rig.Pdev, "1", 3));
    EXPECT_FALSE(WriteTrackCommands(nullptr, "1", 0));
    EXPECT_EQ(rig.Rec.Sink().Calls(), 0u);
}

TEST(MagneticBlockTest, StopsAtTheFirstFailedOrShortWrite) {
    HeaderRig rig;
    rig.P()->MagVerify = 1;
    rig.P()->Coercivity = kCoercivityLow;
    rig.P()->TrackStartChar[0] = 0x25;
    rig.P()->TrackEndChar[2] = 0x3F;
    rig.P()->StartPosition = 10;
    rig.SetTrack(0, "AB,1");
    rig.SetTrack(2, "3");
    ASSERT_TRUE(WriteMagneticCommands(&rig.Pdev));
    // This is a copy, so it outlives the Clear calls in the loop. Its size is the number of writes
    // in a full run, so the loop reaches every write position without a fixed count.
    const auto clean = rig.Rec.Sink().Records();
    for (unsigned n = 1; n <= clean.size(); ++n) {
        for (bool fail : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (fail ? "fail" : "shorten") << " write " << n);
            // The call count is compared with n, so it has to start from zero in each run.
            rig.Rec.Sink().Clear();
            if (fail) {
                rig.Rec.Sink().FailWrite(n);
            } else {
                rig.Rec.Sink().ShortenWrite(n, UINT_MAX);
            }
            EXPECT_FALSE(WriteMagneticCommands(&rig.Pdev));
            // Exactly n calls means that the faulty write was reached and that nothing was sent
            // after it.
            EXPECT_EQ(rig.Rec.Sink().Calls(), n);
        }
    }
}

} // namespace
} // namespace zephra::test
