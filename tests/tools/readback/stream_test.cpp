// The stream reader on well-formed streams (structure, commands, tracks,
// line structure, text and JSON forms) and on streams with one fault each.
#include "stream_builder.h"
#include "tools/readback/report.h"
#include "tools/readback/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace zephra::test {
namespace {

using inspect::InspectStream;
using inspect::PanelColour;
using inspect::StreamReport;

// These sizes are repeated as literals further down, in ",WID8", ",HGT16" and the 4032 and 4034
// bytes of the fault messages. Change them together.
constexpr unsigned kLines = 8;
constexpr unsigned kPixels = 16;

// For a resin line a nonzero level means black, so Levels(1) gives a fully black line.
std::vector<uint8_t> Levels(uint8_t level) {
    return std::vector<uint8_t>(kPixels, level);
}

// A one-sided YMCK side of kLines lines of kPixels pixels.
std::vector<BlockSpec> YmckBlocks(Layout layout) {
    return {Uniform(0, kLines, PackLine(layout, false, Levels(100))),
            Uniform(1, kLines, PackLine(layout, false, Levels(60))),
            Uniform(2, kLines, PackLine(layout, false, Levels(20))),
            Uniform(3, kLines, PackLine(layout, true, Levels(1)))};
}

// The start word announces the holographic overcoat because the default commands contain ",USFON";
// without it the reader reports a fault. The wide head goes with the linear layout, the other with
// the interleaved one.
std::vector<uint8_t> OneSided(bool wide, bool compressed) {
    StreamBuilder b;
    b.StartWord(true);
    b.Side(DefaultCommands(kLines, kPixels, wide, compressed),
           YmckBlocks(wide ? Layout::Linear : Layout::Interleaved), compressed);
    return b.Bytes();
}

// Puts one fault with its offset on a line, for failure messages; a report without faults gives an
// empty string.
std::string Faults(const StreamReport& r) {
    std::string all;
    for (const auto& f : r.Faults) {
        all += "  at " + std::to_string(f.Offset) + ": " + f.Message + "\n";
    }
    return all;
}

// Each panel's line structure as the reader found it.
struct LayoutCase {
    const char* Name;
    bool Wide;
    bool Compressed;
    // Bytes of one line after decoding: 6 planes of 84 bytes make 504 and 7 planes of 96 make 672.
    // A resin line is a single plane of 84 or 96.
    size_t LevelLine;
    size_t ResinLine;
};

TEST(InspectStream, ReadsPanelLinesOfBothHeadLayouts) {
    const LayoutCase cases[] = {
        {"linear-plain", true, false, 504, 84},
        {"linear-compressed", true, true, 504, 84},
        {"interleaved-plain", false, false, 672, 96},
        {"interleaved-compressed", false, true, 672, 96},
    };
    for (const LayoutCase& c : cases) {
        // Names the case in any failure below, since all four run through the same checks.
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> bytes = OneSided(c.Wide, c.Compressed);
        StreamReport r = InspectStream(bytes);
        ASSERT_TRUE(r.Ok()) << Faults(r);
        ASSERT_EQ(r.Cards.size(), 1u);
        ASSERT_EQ(r.Cards[0].Sides.size(), 1u);
        const auto& side = r.Cards[0].Sides[0];
        EXPECT_EQ(side.Name, "front");
        EXPECT_TRUE(side.Closed);
        ASSERT_EQ(side.Panels.size(), 4u);
        // The blocks follow each other in this order, which differs from the order of their sizes
        // in the header (cyan, magenta, yellow, black).
        const PanelColour order[] = {PanelColour::Yellow, PanelColour::Magenta, PanelColour::Cyan,
                                     PanelColour::Black};
        for (size_t k = 0; k < 4; ++k) {
            const auto& p = side.Panels[k];
            // Black, the last panel, is the resin one and has a single plane for each line.
            const size_t expected = k == 3 ? c.ResinLine : c.LevelLine;
            EXPECT_EQ(p.Colour, order[k]) << "panel " << k;
            // The line size is that of the decoded line, so compressed and plain streams must give
            // the same value.
            EXPECT_EQ(p.LineSize, expected) << "panel " << k << " line size";
            EXPECT_EQ(p.Lines, kLines) << "panel " << k << " lines";
            EXPECT_EQ(p.Compressed, c.Compressed) << "panel " << k;
            EXPECT_EQ(p.Resin, k == 3) << "panel " << k;
            EXPECT_TRUE(p.AllLinesDecode) << "panel " << k;
            // The announced size counts the bytes as stored, so for a compressed panel it is the
            // compressed size and not lines times line size.
            EXPECT_EQ(p.Announced, std::optional<uint32_t>(static_cast<uint32_t>(p.Size)));
        }
    }
}

TEST(InspectStream, ListsHeaderCommandsWithTheirMeaning) {
    std::vector<uint8_t> bytes = OneSided(true, false);
    StreamReport r = InspectStream(bytes);
    ASSERT_TRUE(r.Ok()) << Faults(r);
    const auto& commands = r.Cards[0].Sides[0].Head.Commands;
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0].Name, "NOC");
    EXPECT_EQ(commands[0].Meaning, "copies 1");
    // The first command follows the 4 bytes of the start word, the 20 bytes 05 and the byte 01, so
    // its comma is at offset 25.
    EXPECT_EQ(commands[0].Offset, 4u + 21u);
    EXPECT_EQ(commands[2].Name, "LAN");
    EXPECT_EQ(commands[2].Parameter, "ENG");
    // ",PCT" is looked up by name because its place depends on how many commands come before it.
    const auto pct = std::find_if(commands.begin(), commands.end(),
                                  [](const auto& c) { return c.Name == "PCT"; });
    ASSERT_NE(pct, commands.end());
    EXPECT_EQ(pct->NumberCount, 4);
    // The third number of ",PCT0,0,1026,641", the value written for the wide head.
    EXPECT_EQ(pct->Numbers[2], 1026u);
    // The preamble count covers the bytes 05 and leaves out the 01 after them.
    EXPECT_EQ(r.Cards[0].Sides[0].Head.Preamble, 20u);
    // The bytes 00 00 10 01 are read least significant first, which gives 0x01100000.
    EXPECT_EQ(r.StartWord, 0x01100000u);
}

// The whole text form of a tiny stream, line by line.
TEST(InspectStream, TextFormListsEveryItem) {
    // The sizes in the expected text can be worked out: 20 bytes 05, the 01, 83 bytes of commands
    // and the 1C make a header of 105. The stream is then 4 + 105 + 1344 + 3 for the terminator +
    // 1 for the 03, which is 1457.
    StreamBuilder b;
    b.StartWord(false);
    // Two lines of 672 bytes make the 1344 bytes of the yellow block. The expected digest covers
    // the packed bytes, so a change to these levels or to PackLine changes it too.
    b.Side({",NOC1", ",VER53", ",LANENG", ",KEE", ",SLWOFF", ",DPXOFF", ",PAG1", ",IMFBGR", ",XCO0",
            ",YCO0", ",WID2", ",HGT4", ",OVROFF"},
           {Uniform(0, 2, PackLine(Layout::Interleaved, false, {127, 0, 0, 0}))}, false);
    StreamReport r = InspectStream(b.Bytes());
    const std::string expected =
        "stream: 1457 bytes\n"
        "start word: 00 00 10 00 (no holographic overcoat)\n"
        "card 1 side front, one-sided at 0x4\n"
        "  header 105 bytes, preamble 20 bytes 05\n"
        "  ,NOC 1                 copies 1\n"
        "  ,VER 53                command version 53\n"
        "  ,LAN ENG               language ENG\n"
        "  ,KEE                   written after the language\n"
        "  ,SLW OFF               normal printing speed\n"
        "  ,DPX OFF               one-sided card\n"
        "  ,PAG 1                 page 1\n"
        "  ,IMF BGR               image in dye panels\n"
        "  ,XCO 0                 image x origin 0\n"
        "  ,YCO 0                 image y origin 0\n"
        "  ,WID 2                 image width 2 dots (lines per panel)\n"
        "  ,HGT 4                 image height 4 dots (pixels per line)\n"
        "  ,OVR OFF               overcoat off\n"
        "  ,SZB 1344              yellow block 1344 bytes\n"
        "  panel yellow 1344 bytes, 2 lines, all lines decode to 672 "
        "bytes (uncompressed, level lines, interleaved head)\n"
        "    sha256 "
        "e1ad76b77c08f406e4ed2ea250fec5500e7687a1c9ddcba0bb9f46c6bd97b31c\n"
        "  end of side (03)\n"
        "no faults\n";
    // The text is compared as a whole, so a change of wording, spacing or order in the text form
    // must be made here as well.
    EXPECT_EQ(inspect::FormatText(r), expected);
}

// Uses a compressed interleaved stream, so the line size and line count in the JSON must come from
// decoded lines.
TEST(InspectStream, JsonFormCarriesTheStructure) {
    std::vector<uint8_t> bytes = OneSided(false, true);
    StreamReport r = InspectStream(bytes);
    nlohmann::json j = inspect::ToJson(r);
    EXPECT_EQ(j["ok"], true);
    // The JSON carries the start word as a number, in the same byte order as the report's
    // StartWord field.
    EXPECT_EQ(j["start_word"]["value"], 0x01100000u);
    ASSERT_EQ(j["cards"].size(), 1u);
    const auto& side = j["cards"][0]["sides"][0];
    EXPECT_EQ(side["side"], "front");
    EXPECT_EQ(side["header"]["commands"][0]["name"], "NOC");
    EXPECT_EQ(side["panels"].size(), 4u);
    EXPECT_EQ(side["panels"][3]["colour"], "black");
    // A decoded resin line of the interleaved head: one plane of 96 bytes, although the block is
    // stored compressed.
    EXPECT_EQ(side["panels"][3]["line_size"], 96u);
    EXPECT_EQ(side["panels"][3]["compressed"], true);
    EXPECT_EQ(side["panels"][0]["lines"], kLines);
    EXPECT_TRUE(j["faults"].empty());
}

// The stream has no mark between cards, so the reader must group sides by their headers: ",DPXON"
// with page 1 and then page 2 makes one card, and the ",DPXOFF" side after them makes another.
TEST(InspectStream, GroupsTwoSidedCardsAndOneSidedCards) {
    StreamBuilder b;
    b.StartWord(true);
    auto front = DefaultCommands(kLines, kPixels, true, false);
    // Index 7 holds ",DPXOFF" in the default commands. The ",BAC" command then goes in directly
    // after it, ahead of ",PAG1", because the reader checks the order of commands.
    front[7] = ",DPXON";
    front.insert(front.begin() + 8, ",BACK");
    b.Side(front, YmckBlocks(Layout::Linear), false);
    std::vector<std::string> back = {",NOC1",  ",VER53", ",LANENG", ",KEE",    ",SLWOFF", ",FBF",
                                     ",DPXON", ",PAG2",  ",IMFK",   ",CLRC",   ",XCO0",   ",YCO0",
                                     ",WID8",  ",HGT16", ",OVROFF", ",KKKOFF", ",LLL6"};
    // The back carries a black panel alone, which agrees with its own ",IMFK" and with the ",BACK"
    // on the front.
    b.Side(back, {Uniform(3, kLines, PackLine(Layout::Linear, true, Levels(1)))}, false);
    b.Side(DefaultCommands(kLines, kPixels, true, false), YmckBlocks(Layout::Linear), false);
    StreamReport r = InspectStream(b.Bytes());
    ASSERT_TRUE(r.Ok()) << Faults(r);
    ASSERT_EQ(r.Cards.size(), 2u);
    EXPECT_TRUE(r.Cards[0].TwoSided);
    ASSERT_EQ(r.Cards[0].Sides.size(), 2u);
    EXPECT_EQ(r.Cards[0].Sides[0].Name, "front");
    EXPECT_EQ(r.Cards[0].Sides[1].Name, "back");
    EXPECT_EQ(r.Cards[0].Sides[1].Panels.size(), 1u);
    EXPECT_FALSE(r.Cards[1].TwoSided);
    EXPECT_EQ(r.Cards[1].Number, 2u);
}

// Counting a job reads its file in place for the structure alone: the same
// cards, sides, headers, block places and structural faults as a full
// reading, with no panel contents measured; a file that cannot be read is an
// error.
TEST(InspectStream, StructureOfAFileAgreesWithAFullReading) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("zephra-structure-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    StreamBuilder b;
    b.StartWord(true);
    b.Side(DefaultCommands(kLines, kPixels, true, true), YmckBlocks(Layout::Linear), true);
    b.Side(DefaultCommands(kLines, kPixels, false, false), YmckBlocks(Layout::Interleaved), false);
    const std::vector<uint8_t> good = b.Bytes();
    // The last 5 bytes are the closing 03, the three bytes of the black terminator and the last
    // data byte of the black block. The second side is therefore cut inside a block, while the
    // first stays whole.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    for (const auto* bytes : {&good, &cut}) {
        const auto path = dir / "job.spl";
        {
            // The inner scope closes the file, and so flushes it, before the reader opens it. The
            // second round overwrites the file of the first.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
        }
        std::vector<uint8_t> read;
        StreamReport full;
        StreamReport structure;
        std::string error;
        ASSERT_TRUE(inspect::InspectFile(path.string(), &read, &full, &error)) << error;
        ASSERT_TRUE(inspect::InspectFileStructure(path.string(), &structure, &error)) << error;
        EXPECT_EQ(structure.Size, full.Size);
        // Faults of the structure are the full reading's, less those of
        // the lines inside the blocks.
        for (const auto& f : structure.Faults) {
            // The check goes one way: a structural fault must appear in the full reading with the
            // same offset and text, but the full reading may hold more.
            EXPECT_TRUE(std::any_of(full.Faults.begin(), full.Faults.end(), [&](const auto& g) {
                return g.Offset == f.Offset && g.Message == f.Message;
            })) << f.Message;
        }
        // The pointer comparison tells the two streams apart: the good one must have no structural
        // fault and the cut one at least one.
        EXPECT_EQ(structure.Faults.empty(), bytes == &good) << Faults(structure);
        // The counts are asserted before the loops because both reports are indexed with the same
        // numbers.
        ASSERT_EQ(structure.Cards.size(), full.Cards.size());
        for (size_t c = 0; c < full.Cards.size(); ++c) {
            const auto& fs = full.Cards[c].Sides;
            const auto& ss = structure.Cards[c].Sides;
            ASSERT_EQ(ss.size(), fs.size());
            for (size_t i = 0; i < fs.size(); ++i) {
                EXPECT_EQ(ss[i].Head.Commands.size(), fs[i].Head.Commands.size());
                EXPECT_EQ(ss[i].Closed, fs[i].Closed);
                ASSERT_EQ(ss[i].Panels.size(), fs[i].Panels.size());
                for (size_t p = 0; p < fs[i].Panels.size(); ++p) {
                    EXPECT_EQ(ss[i].Panels[p].Offset, fs[i].Panels[p].Offset);
                    EXPECT_EQ(ss[i].Panels[p].Size, fs[i].Panels[p].Size);
                    // A structure reading leaves the line count at 0 and the digest empty even for
                    // intact blocks, so callers cannot take these as measured values.
                    EXPECT_EQ(ss[i].Panels[p].Lines, 0u);
                    EXPECT_TRUE(ss[i].Panels[p].Sha256.empty());
                }
            }
        }
    }
    StreamReport r;
    std::string error;
    EXPECT_FALSE(inspect::InspectFileStructure((dir / "missing.spl").string(), &r, &error));
    EXPECT_NE(error.find("missing.spl"), std::string::npos) << error;
    // A directory exists but is no stream file, so it must be refused with a message of its own.
    EXPECT_FALSE(inspect::InspectFileStructure(dir.string(), &r, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

// ",NOC0" makes the card encode-only: its header is followed directly by 1C 03, with no panels.
// The three tracks cover a prefix before the data, parameters before the data, and no data.
TEST(InspectStream, ReadsMagneticTracksOfAnEncodeOnlyCard) {
    StreamBuilder b;
    b.StartWord(false);
    b.EncodeOnly({",NOC0", ",BBB3", ",VER53", ",LANENG", ",KEE", ",MGVON", ",MAG1ABC,12345",
                  ",MAG2,COEH,MPC5,BPI210,PARODD,LRCEVN,;98,7?", ",MAG3,", ",SSP20", ",SLWOFF"});
    StreamReport r = InspectStream(b.Bytes());
    ASSERT_TRUE(r.Ok()) << Faults(r);
    ASSERT_EQ(r.Cards.size(), 1u);
    EXPECT_TRUE(r.Cards[0].EncodeOnly);
    const auto& head = r.Cards[0].Sides[0].Head;
    ASSERT_EQ(head.Tracks.size(), 3u);
    struct Row {
        unsigned Track;
        const char* Prefix;
        const char* Data;
    } rows[] = {{1, "ABC", "12345"}, {2, "", ";98,7?"}, {3, "", ""}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(head.Tracks[i].Track, rows[i].Track) << "track " << i;
        EXPECT_EQ(head.Tracks[i].Prefix, rows[i].Prefix) << "track " << i;
        EXPECT_EQ(head.Tracks[i].Data, rows[i].Data) << "track " << i;
    }
    // The command list is flat: the parameters of ",MAG2" appear as commands after it. The track
    // number is the parameter of ",MAG", while prefix and data are found only in Tracks.
    std::vector<std::string> names;
    for (const auto& c : head.Commands) {
        names.push_back(c.Name + c.Parameter);
    }
    const std::vector<std::string> expected = {
        "NOC0", "BBB3", "VER53",  "LANENG", "KEE",    "MGVON", "MAG1",  "MAG2",
        "COEH", "MPC5", "BPI210", "PARODD", "LRCEVN", "MAG3",  "SSP20", "SLWOFF"};
    EXPECT_EQ(names, expected);
}

TEST(InspectStream, AcceptsABlankSideAndAnEmptyDocument) {
    StreamBuilder b;
    b.StartWord(false);
    // A start word with nothing after it is a complete document with no cards.
    StreamReport empty = InspectStream(b.Bytes());
    EXPECT_TRUE(empty.Ok()) << Faults(empty);
    EXPECT_TRUE(empty.Cards.empty());
    // The same builder goes on, so this side follows the start word already written. With no
    // blocks there are no ",SZ" commands, and the header's 1C is followed directly by 03.
    b.Side({",NOC1", ",VER53", ",LANENG", ",KEE", ",SLWOFF", ",DPXOFF", ",PAG1", ",IMFBGR", ",XCO0",
            ",YCO0", ",WID8", ",HGT16", ",OVROFF"},
           {}, false);
    StreamReport blank = InspectStream(b.Bytes());
    EXPECT_TRUE(blank.Ok()) << Faults(blank);
    ASSERT_EQ(blank.Cards.size(), 1u);
    EXPECT_TRUE(blank.Cards[0].Sides[0].Panels.empty());
    EXPECT_TRUE(blank.Cards[0].Sides[0].Closed);
}

// --- One fault per stream -------------------------------------------------

std::vector<uint8_t> Replace(std::vector<uint8_t> bytes, const std::string& from,
                             const std::string& to) {
    // Replaces the first match only. Bytes are compared by iterator, so the pattern may contain
    // zero bytes.
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // A missing pattern fails the test, so a change in the builder cannot quietly leave a case
    // running on an undamaged stream.
    if (it == bytes.end()) {
        ADD_FAILURE() << "no " << from << " in the stream";
        return bytes;
    }
    // The offset is taken before the erase, which invalidates the iterator. Erasing and then
    // inserting lets the two texts differ in length.
    size_t at = static_cast<size_t>(it - bytes.begin());
    bytes.erase(it, it + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
    return bytes;
}

// Works on a copy, so the caller's list stays intact, and changes the first command that matches
// in full. An empty replacement writes no bytes, which removes the command from the stream.
std::vector<std::string> CommandsWith(std::vector<std::string> c, const std::string& from,
                                      const std::string& to) {
    for (auto& s : c) {
        if (s == from) {
            s = to;
            return c;
        }
    }
    ADD_FAILURE() << "no " << from;
    return c;
}

// The layout of the panels is chosen apart from the commands, so that a test can make the two
// contradict each other.
std::vector<uint8_t> WithCommands(const std::vector<std::string>& commands, bool holographic,
                                  Layout layout = Layout::Linear) {
    StreamBuilder b;
    b.StartWord(holographic);
    b.Side(commands, YmckBlocks(layout), false);
    return b.Bytes();
}

struct FaultCase {
    const char* Name;
    // A function, so that the stream is built inside the loop under the case's trace and a failing
    // Replace or CommandsWith is reported with the case name.
    std::function<std::vector<uint8_t>()> Build;
    const char* Message; // a part of the first fault's message
    bool StreamGoesOn;   // the card is still read to its 03
};

TEST(InspectStream, ReportsEachKindOfFault) {
    const auto good = DefaultCommands(kLines, kPixels, true, false);
    // 8 lines of 504 bytes make 4032, the number in the ",SZB" command that two cases replace.
    const size_t yellow = kLines * 504;
    // The last byte of a one-sided stream is its closing 03.
    const auto lastByte = [](std::vector<uint8_t> b, uint8_t value) {
        b.back() = value;
        return b;
    };
    const FaultCase cases[] = {
        {"empty", [] { return std::vector<uint8_t>{}; }, "the stream is empty", false},
        {"short-start-word",
         [] {
             return std::vector<uint8_t>{0, 0, 0x10};
         },
         "ends inside the start word", false},
        {"bad-start-word",
         [&] {
             // The explicit length is needed because the text starts with zero bytes; a string
             // built from the bare literal would be empty.
             return Replace(OneSided(true, false), std::string("\0\0\x10\x01", 4),
                            std::string("\0\0\x11\x01", 4));
         },
         "start word 00 00 11 01", true},
        {"no-start-word",
         [&] {
             // Without its first four bytes the stream starts at the preamble, and the card must
             // still be read to its end.
             auto b = OneSided(true, false);
             return std::vector<uint8_t>(b.begin() + 4, b.end());
         },
         "no start word", true},
        {"size-too-large",
         [&] {
             // The size is 2 too large, 4034 for 4032. The reader must find the real terminator
             // and carry on with the next block.
             return Replace(OneSided(true, false), ",SZB" + std::to_string(yellow),
                            ",SZB" + std::to_string(yellow + 2));
         },
         "announces 4034 bytes but its terminator 1C 42 3A follows after 4032 bytes", true},
        {"size-beyond-stream",
         [&] {
             // The largest 32-bit number, far beyond the end of the stream, must be reported like
             // a smaller wrong size and must not stop the reading.
             return Replace(OneSided(true, false), ",SZB" + std::to_string(yellow),
                            ",SZB4294967295");
         },
         "announces 4294967295 bytes but its terminator", true},
        {"bad-terminator",
         [&] {
             // The literal is split because "\x1CB" would be read as one hexadecimal escape, B
             // being a hex digit. The case changes the final 3A of the yellow terminator to 3B.
             return Replace(OneSided(true, false),
                            "\x1C"
                            "B:",
                            "\x1C"
                            "B;");
         },
         "no terminator 1C 42 3A follows", false},
        {"no-closing-03", [&] { return lastByte(OneSided(true, false), 0x04); },
         "expected 03 closing the side, found 04", false},
        {"trailing-bytes",
         [&] {
             // The card before these bytes is complete. The message shows the printable byte as it
             // is and the zero byte as \x00.
             auto b = OneSided(true, false);
             b.push_back('x');
             b.push_back(0);
             return b;
         },
         "2 trailing bytes where a card header should begin: x\\x00", true},
        {"short-preamble",
         [&] {
             // The preamble is the first run of twenty bytes 05 in the stream, so one byte goes
             // missing there.
             return Replace(OneSided(true, false), std::string(20, '\x05'),
                            std::string(19, '\x05'));
         },
         "begins with 19 bytes 05, expected 20", true},
        {"unknown-command", [&] { return WithCommands(CommandsWith(good, ",KEE", ",KEF"), true); },
         "unknown command ,KEF", true},
        {"bad-keyword", [&] { return WithCommands(CommandsWith(good, ",SLWOFF", ",SLWOF"), true); },
         ",SLW has an invalid parameter \"OF\"", true},
        {"leading-zero", [&] { return WithCommands(CommandsWith(good, ",NOC1", ",NOC01"), true); },
         ",NOC has an invalid parameter \"01\"", true},
        {"number-overflow",
         [&] { return WithCommands(CommandsWith(good, ",NOC1", ",NOC4294967296"), true); },
         ",NOC has an invalid parameter \"4294967296\"", true},
        {"page-3", [&] { return WithCommands(CommandsWith(good, ",PAG1", ",PAG3"), true); },
         "page 3, expected 1 or 2", true},
        {"out-of-order",
         [&] {
             // Swaps the two origins in two steps. The inner call writes ",YCO9" because a second
             // ",YCO0" would come first in the list, and the outer call would then change that one
             // back.
             return WithCommands(
                 CommandsWith(CommandsWith(good, ",XCO0", ",YCO9"), ",YCO0", ",XCO0"), true);
         },
         ",XCO is out of order", true},
        {"missing-width", [&] { return WithCommands(CommandsWith(good, ",WID8", ""), true); },
         "the header has no ,WID", true},
        {"wrong-width", [&] { return WithCommands(CommandsWith(good, ",WID8", ",WID9"), true); },
         "panel yellow has 8 lines, ,WID announces 9", true},
        {"holographic-without-word", [&] { return WithCommands(good, false); },
         "has ,USFON but the start word announces no holographic overcoat", true},
        {"encode-only-prints",
         [&] { return WithCommands(CommandsWith(good, ",NOC1", ",NOC0"), true); },
         ",FBF in the header of an encode-only card", true},
        {"header-byte", [&] { return Replace(OneSided(true, false), ",KEE", ",KEE\x7F"); },
         "unexpected byte 7F after ,KEE", false},
        {"layout-mismatch", [&] { return WithCommands(good, true, Layout::Interleaved); },
         "lines of the interleaved head layout, the side is linear", true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> bytes = c.Build();
        StreamReport r = InspectStream(bytes);
        // Stops the test here when there is no fault, since the lines below read the first one.
        ASSERT_FALSE(r.Ok()) << "no fault reported";
        // One change can cause further faults later in the stream, so the first fault is the one
        // that must name the cause.
        EXPECT_NE(r.Faults[0].Message.find(c.Message), std::string::npos)
            << "first fault: " << r.Faults[0].Message << "\nexpected: " << c.Message << "\nall:\n"
            << Faults(r);
        // An offset equal to the size is allowed: it points at the end, where bytes are missing.
        // For the empty stream it is the only possible one.
        EXPECT_LE(r.Faults[0].Offset, bytes.size());
        // For these cases the fault must not end the reading: the stream still gives one card, and
        // its first side is closed by its 03.
        if (c.StreamGoesOn) {
            ASSERT_EQ(r.Cards.size(), 1u) << Faults(r);
            EXPECT_TRUE(r.Cards[0].Sides[0].Closed) << Faults(r);
        }
    }
}

TEST(InspectStream, ReportsCompressedLinesOfTheWrongSize) {
    StreamBuilder b;
    b.StartWord(true);
    std::vector<uint8_t> line = PackLine(Layout::Linear, false, Levels(100));
    BlockSpec yellow = Uniform(0, kLines, line);
    yellow.Lines[3].pop_back(); // one line a byte short
    // The stream has a yellow block and no black one, so the header must not announce black;
    // otherwise a second fault could hide the one under test.
    b.Side(CommandsWith(DefaultCommands(kLines, kPixels, true, true), ",IMFBGRK", ",IMFBGR"),
           {yellow}, true);
    StreamReport r = InspectStream(b.Bytes());
    // Exactly one fault: stopping at the bad line must not also bring a complaint that the line
    // count differs from ",WID".
    ASSERT_EQ(r.Faults.size(), 1u) << Faults(r);
    EXPECT_NE(r.Faults[0].Message.find("panel yellow: line 4 decodes to more than 504 bytes"),
              std::string::npos)
        << Faults(r);
    const auto& p = r.Cards[0].Sides[0].Panels[0];
    EXPECT_FALSE(p.AllLinesDecode);
    // The three lines before the bad one still count, and the line size found from them is kept.
    EXPECT_EQ(p.Lines, 3u);
    EXPECT_EQ(p.LineSize, 504u);
}

// Each row gives a pairing that the reader must reject: a front with no back, a back with no
// front, and a back whose ",IMF" does not agree with the front's ",BAC".
TEST(InspectStream, ChecksHowTwoSidedCardsFitTogether) {
    auto front = DefaultCommands(kLines, kPixels, true, false);
    front[7] = ",DPXON";
    front.insert(front.begin() + 8, ",BACK");
    std::vector<std::string> back = {",NOC1", ",VER53", ",LANENG", ",KEE",   ",SLWOFF",
                                     ",FBF",  ",DPXON", ",PAG2",   ",IMFK",  ",CLRC",
                                     ",XCO0", ",YCO0",  ",WID8",   ",HGT16", ",OVROFF"};
    const std::vector<BlockSpec> black = {
        Uniform(3, kLines, PackLine(Layout::Linear, true, Levels(1)))};
    struct Row {
        const char* Name;
        // Which sides are written to the stream. A front has the same commands in both rows that
        // use it; only the back varies.
        bool WithFront, WithBack;
        std::vector<std::string> Back;
        const char* Message;
    } rows[] = {
        {"front-alone", true, false, back, "the two-sided card has no back side"},
        {"back-alone", false, true, back, "the back side of a two-sided card without its front"},
        {"back-differs", true, true, CommandsWith(back, ",IMFK", ",IMFBGR"),
         "the front announces the back as ,BACK, its header says ,BACC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        StreamBuilder b;
        b.StartWord(true);
        if (row.WithFront) {
            b.Side(front, YmckBlocks(Layout::Linear), false);
        }
        if (row.WithBack) {
            b.Side(row.Back, black, false);
        }
        StreamReport r = InspectStream(b.Bytes());
        ASSERT_FALSE(r.Ok());
        bool found = false;
        // The message is looked for among all faults, not just the first, because a mismatched
        // pair may cause others as well.
        for (const auto& f : r.Faults) {
            found = found || f.Message.find(row.Message) != std::string::npos;
        }
        EXPECT_TRUE(found) << "expected: " << row.Message << "\n" << Faults(r);
    }
}

} // namespace
} // namespace zephra::test
