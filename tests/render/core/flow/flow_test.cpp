// Documents through the page flow, checked on the exact byte stream: the
// start-of-document word, blank pages, one- and two-sided cards, held
// fronts, encode-only cards, a reset between front and back, the escapes.
#include "tests/render/core/flow/flow_fixture.h"

#include "platform/engine/pool.h"
#include "render/core/capture.h"
#include "render/core/driver.h"
#include "render/core/flow.h"
#include "render/device/pool.h"
#include "tests/support/root_fixture.h"
#include "win_error.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zephra::test {
namespace {

// One piece of an expected stream.
struct Piece {
    // What decides which members count: Holographic matters only for a Word, the whole State for a
    // Side, and only its TrackData for an EncodeCard.
    enum Kind { Word, Side, EncodeCard } What;
    bool Holographic = false;
    SideState State;
};
Piece W(bool holographic = false) {
    return {Piece::Word, holographic, {}};
}
// The tracks given here are those the side's header must carry, which may differ from the stripe
// text drawn on that page: a back also carries what its front captured.
Piece S(Ink ink, DWORD side, bool oneSided = false, Tracks tracks = kNoTracks) {
    return {Piece::Side, false, {ink, side, oneSided, tracks}};
}
Piece E(Tracks tracks) {
    return {Piece::EncodeCard, false, {Ink::Blank, 0, false, tracks}};
}

// Writes describes the stream, not the page. A front that is held adds nothing by itself and turns
// up in the Writes of the following page, or in the EndWrites of the document.
struct PageRow {
    Ink PageInk;
    Tracks Drawn;              // stripe text on the page
    std::vector<Piece> Writes; // what sending the page adds to the stream
};

struct DocRow {
    const char* Name;
    DocSettings Settings;
    std::vector<PageRow> Pages;
    std::vector<Piece> EndWrites; // what the end of the document adds
    Bytes Tail;                   // the stream must end so, when given
};

// Gives each test a fresh root with an installed printer, and checks that the test returns every
// pool block it took under the module's tag.
class FlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.InstallPrinter("Zephra");
        // Counted before a test enables its first record. Hosts and records are locals of the test
        // body, so they are gone by TearDown and even buffers kept between cards must have been
        // returned.
        baseline_ = engine::OutstandingWithTag(kPoolTag);
    }
    void TearDown() override {
        EXPECT_EQ(engine::OutstandingWithTag(kPoolTag), baseline_) << "pool blocks left behind";
    }

    // Joins the pieces in stream order. Each side or encode-only card is made on a new record that
    // lives only for that call, so no piece inherits tracks or held panels from the one before;
    // whatever should carry over has to be spelled out in the piece.
    Bytes Expected(Host& oracle, const Bytes& devmode, const std::vector<Piece>& pieces) {
        Bytes out;
        for (const Piece& p : pieces) {
            Bytes b;
            switch (p.What) {
            case Piece::Word:
                b = StartWord(p.Holographic);
                break;
            case Piece::Side:
                b = ExpectedSide(oracle, devmode, p.State);
                break;
            case Piece::EncodeCard:
                b = ExpectedEncodeOnlyCard(oracle, devmode, p.State.TrackData);
                break;
            }
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    TempRoot root_;
    size_t baseline_ = 0;
};

// Sends pages on a record and checks what each call adds to the stream.
class DocumentRun {
  public:
    DocumentRun(Record& record, Host& host) : record_(record), host_(host) {}
    // Returns what was written since the previous call, or since the sink was empty for the first
    // one. The sink must not be cleared between two calls on the same run, because seen_ would
    // then point past the end of the recorded bytes.
    Bytes Added() {
        Bytes all = host_.Sink().Bytes();
        Bytes added(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return added;
    }
    // The order matters: DrvStartPage turns both layers white, so drawing has to come after it,
    // and the stripe text has to be stored before the page is sent. The result of DrvSendPage is
    // handed back unchecked, because some tests expect it to fail.
    BOOL Page(Ink ink, const Tracks& tracks) {
        EXPECT_TRUE(DrvStartPage(record_.Surface()));
        record_.Bitmaps().Draw(ink);
        StoreTracks(record_.Pdev(), tracks);
        return DrvSendPage(record_.Surface());
    }

  private:
    Record& record_;
    Host& host_;
    size_t seen_ = 0;
};

// A row reads as a timeline. In two_sided.three_pages the first page adds only the start word,
// because its front is held. The second page adds that front and its own back. The third page is
// again a front and adds nothing, so it appears in EndWrites, with a one-sided header since no
// back came. Blank pages follow their own rules: a blank one-sided page writes no card, and a
// blank back without stripe data sends its front alone.
std::vector<DocRow> DocumentRows() {
    // Stripe data belongs to the card, so both sides of a two-sided card list these tracks even
    // though only the front page draws them. Outside encode-only mode they are dropped with the
    // card; in the encode-only rows a track stays until new text replaces it.
    const Tracks front = {"TRACKONE", "2222", nullptr};
    return {
        {"one_sided.first_page_blank",
         {},
         {{Ink::Blank, kNoTracks, {W()}}, {Ink::Colour, kNoTracks, {S(Ink::Colour, 0)}}},
         {},
         {}},
        {"one_sided.yellow_only",
         {},
         {{Ink::Yellow, kNoTracks, {W(), S(Ink::Yellow, 0)}}},
         {},
         {0x1C, 0x42, 0x3A, 0x03}},
        {"two_sided.three_pages",
         {.BothSides = true},
         {{Ink::Colour, kNoTracks, {W()}},
          {Ink::Resin, kNoTracks, {S(Ink::Colour, 0), S(Ink::Resin, 1)}},
          {Ink::Yellow, kNoTracks, {}}},
         {S(Ink::Yellow, 0, true)},
         {}},
        {"two_sided.blank_back_sends_front_alone",
         {.BothSides = true},
         {{Ink::Colour, kNoTracks, {W()}}, {Ink::Blank, kNoTracks, {S(Ink::Colour, 0, true)}}},
         {},
         {}},
        {"two_sided.blank_front_is_held_and_sent",
         {.BothSides = true},
         {{Ink::Blank, kNoTracks, {W()}},
          {Ink::Colour, kNoTracks, {S(Ink::Blank, 0), S(Ink::Colour, 1)}}},
         {},
         {}},
        {"two_sided.both_blank_writes_no_card",
         {.BothSides = true},
         {{Ink::Blank, kNoTracks, {W()}}, {Ink::Blank, kNoTracks, {}}},
         {},
         {}},
        {"two_sided.tracks_make_blank_back_a_side",
         {.BothSides = true},
         {{Ink::Colour, front, {W()}},
          {Ink::Blank,
           kNoTracks,
           {S(Ink::Colour, 0, false, front), S(Ink::Blank, 1, false, front)}},
          // The next card starts without the first card's stripe.
          {Ink::Colour, kNoTracks, {}},
          {Ink::Blank, kNoTracks, {S(Ink::Colour, 0, true)}}},
         {},
         {}},
        // A front with stripe data and no ink, ended without its back, is
        // still a card: its stripe goes out with a one-sided header, as
        // it does when a blank back follows it.
        {"two_sided.stripe_only_front_sent_at_end",
         {.BothSides = true},
         {{Ink::Blank, front, {W()}}},
         {S(Ink::Blank, 0, true, front)},
         {}},
        {"one_sided.tracks_go_with_their_card_only",
         {},
         {{Ink::Colour, front, {W(), S(Ink::Colour, 0, false, front)}},
          {Ink::Colour, kNoTracks, {S(Ink::Colour, 0)}}},
         {},
         {}},
        {"word.front_holographic",
         {.FrontSecure = 1},
         {{Ink::Colour, kNoTracks, {W(true), S(Ink::Colour, 0)}}},
         {},
         {}},
        {"word.front_secure_is_not_holographic",
         {.FrontSecure = 2},
         {{Ink::Colour, kNoTracks, {W(false), S(Ink::Colour, 0)}}},
         {},
         {}},
        {"word.back_holographic_one_sided",
         {.BackSecure = 1},
         {{Ink::Colour, kNoTracks, {W(false), S(Ink::Colour, 0)}}},
         {},
         {}},
        {"word.back_holographic_two_sided",
         {.BothSides = true, .BackSecure = 1},
         {{Ink::Colour, kNoTracks, {W(true)}},
          {Ink::Colour, kNoTracks, {S(Ink::Colour, 0), S(Ink::Colour, 1)}}},
         {},
         {}},
        {"encode_only.three_cards",
         {.EncodeOnly = 1},
         {// No stripe captured yet: the card produces nothing.
          {Ink::Colour, kNoTracks, {W()}},
          {Ink::Colour, {"AAA", "111", nullptr}, {E({"AAA", "111", nullptr})}},
          // Kept and sent again with the next card.
          {Ink::Blank, kNoTracks, {E({"AAA", "111", nullptr})}},
          // Track 1 replaced, track 2 kept.
          {Ink::Colour, {"BBB", nullptr, nullptr}, {E({"BBB", "111", nullptr})}}},
         {},
         {0x1C, 0x03}},
        {"encode_only.back_pages_write_nothing",
         {.BothSides = true, .EncodeOnly = 1},
         {{Ink::Colour, {"AAA", nullptr, nullptr}, {W(), E({"AAA", nullptr, nullptr})}},
          {Ink::Colour, kNoTracks, {}},
          // Stripe text on a back still replaces the track for the next card.
          {Ink::Colour, kNoTracks, {E({"AAA", nullptr, nullptr})}},
          {Ink::Colour, {"CCC", nullptr, nullptr}, {}},
          {Ink::Blank, kNoTracks, {E({"CCC", nullptr, nullptr})}}},
         {},
         {}},
    };
}

class DocumentStreams : public FlowTest, public ::testing::WithParamInterface<DocRow> {};

// Checks the stream after each page and not only at the end, so bytes that are right but come one
// page too early or too late also fail.
TEST_P(DocumentStreams, AreExact) {
    const DocRow& row = GetParam();
    SCOPED_TRACE(row.Name);
    // The record reads the printer-wide block as well as the job's device mode, so the block is
    // stored before either host enables a record.
    StoreDeviceSettings(root_.Store(), row.Settings);
    const Bytes devmode = MakeDevmode(row.Settings);
    Host host;
    // A separate handle and sink: the expected bytes are produced while the document under test is
    // still open, and must not land in its stream.
    Host oracle;
    Bytes whole;
    {
        Record record(host, devmode);
        ASSERT_NE(record.Pdev(), nullptr);
        DocumentRun run(record, host);
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
        for (size_t i = 0; i < row.Pages.size(); ++i) {
            const PageRow& page = row.Pages[i];
            EXPECT_TRUE(run.Page(page.PageInk, page.Drawn)) << row.Name << " page " << i + 1;
            const Bytes expected = Expected(oracle, devmode, page.Writes);
            const Bytes got = run.Added();
            EXPECT_EQ(got, expected)
                << row.Name << " page " << i + 1 << ": " << FirstDifference(got, expected);
        }
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0)) << row.Name;
        // Ending the document may write a front that is still held; for rows without EndWrites the
        // expected bytes are empty, and anything added is a failure.
        const Bytes expected = Expected(oracle, devmode, row.EndWrites);
        const Bytes got = run.Added();
        EXPECT_EQ(got, expected) << row.Name
                                 << " end of document: " << FirstDifference(got, expected);
        // Read after DrvEndDoc, so that it includes a card sent only at the end.
        whole = host.Sink().Bytes();
    }
    // The tail is spelled out byte by byte in the row and not taken from the oracle. It therefore
    // still catches a wrong ending when the flow and the oracle, which share the same writers,
    // agree on it.
    if (!row.Tail.empty()) {
        // Has to stop the test, because the subtraction below would step before the beginning of a
        // shorter stream.
        ASSERT_GE(whole.size(), row.Tail.size());
        EXPECT_EQ(Bytes(whole.end() - static_cast<std::ptrdiff_t>(row.Tail.size()), whole.end()),
                  row.Tail)
            << row.Name << " stream ends " << Hex(whole, whole.size() - row.Tail.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Flow, DocumentStreams, ::testing::ValuesIn(DocumentRows()),
                         [](const ::testing::TestParamInfo<DocRow>& row) {
                             // Test names may hold only letters, digits and underscores, so
                             // "one_sided.yellow_only" is registered as "one_sided_yellow_only".
                             std::string name = row.param.Name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A document carried over to a new record, as the engine does when a
// device context is reset between the front and the back of a card.
TEST_F(FlowTest, ResetBetweenFrontAndBackCompletesTheCardOnTheNewRecord) {
    const DocSettings settings{.BothSides = true};
    const Tracks tracks = {"RESET", nullptr, nullptr};
    StoreDeviceSettings(root_.Store(), settings);
    const Bytes devmode = MakeDevmode(settings);
    Host host;
    Host oracle;
    // One word for the whole document although DrvStartDoc runs on two records, and the stripe of
    // the front in the header of both sides although the back is drawn without any.
    const Bytes expected = Expected(
        oracle, devmode, {W(), S(Ink::Colour, 0, false, tracks), S(Ink::Resin, 1, false, tracks)});
    {
        Record old(host, devmode);
        ASSERT_TRUE(DrvStartDoc(old.Surface(), nullptr, 1));
        DocumentRun first(old, host);
        // The page is a front, so it is held on the old record and has not been written when the
        // reset comes.
        ASSERT_TRUE(first.Page(Ink::Colour, tracks));

        Record fresh(host, devmode);
        ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(old.Pdev()),
                                 reinterpret_cast<DHPDEV>(fresh.Pdev())));
        // Disabled before the new record is used, so the held front must by now belong to the new
        // record and not depend on the old one.
        old.Disable();
        // The engine starts the document again on the new record.
        ASSERT_TRUE(DrvStartDoc(fresh.Surface(), nullptr, 1));
        // The count came over with the reset. That makes the next page number 2, which is a back,
        // and keeps the start word from being written twice.
        EXPECT_EQ(fresh.Pdev()->PageCount, 1u);
        DocumentRun second(fresh, host);
        EXPECT_TRUE(second.Page(Ink::Resin, kNoTracks));
        EXPECT_TRUE(DrvEndDoc(fresh.Surface(), 0));
    }
    // Both records write through the same handle, so this sink holds the complete card across the
    // reset.
    const Bytes got = host.Sink().Bytes();
    EXPECT_EQ(got, expected) << FirstDifference(got, expected);
}

TEST_F(FlowTest, SecondStartDocLeavesTheDocumentUnderWayAlone) {
    StoreDeviceSettings(root_.Store(), {});
    const Bytes devmode = MakeDevmode({});
    Host host;
    Host oracle;
    // The page sent after the second DrvStartDoc follows directly on the first card, with no word
    // in between.
    const Bytes expected = Expected(oracle, devmode, {W(), S(Ink::Colour, 0), S(Ink::Yellow, 0)});
    {
        Record record(host, devmode);
        DocumentRun run(record, host);
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
        ASSERT_TRUE(run.Page(Ink::Colour, kNoTracks));
        // Remembered to show that the second call does not bind the file module afresh.
        const HANDLE binding = record.Pdev()->FileModule;
        EXPECT_TRUE(DrvStartDoc(record.Surface(), nullptr, 2));
        EXPECT_EQ(record.Pdev()->PageCount, 1u);
        EXPECT_EQ(record.Pdev()->FileModule, binding);
        // Page 2 of the same document: no second start-of-document word.
        EXPECT_TRUE(run.Page(Ink::Yellow, kNoTracks));
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
        // The repeated start needs no second end: one DrvEndDoc clears the started flag.
        EXPECT_EQ(record.Pdev()->DocStarted & kDocStarted, 0u);
    }
    const Bytes got = host.Sink().Bytes();
    EXPECT_EQ(got, expected) << FirstDifference(got, expected);
}

TEST_F(FlowTest, EachDocumentStartsWithItsWord) {
    StoreDeviceSettings(root_.Store(), {});
    const Bytes devmode = MakeDevmode({});
    Host host;
    Host oracle;
    const Bytes one = Expected(oracle, devmode, {W(), S(Ink::Colour, 0)});
    // The same bytes twice over: nothing of the first document may change how the second one is
    // written.
    Bytes expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    {
        // Both documents run on this one record, so the page count and the start word have to be
        // reset by the document and not by a new record.
        Record record(host, devmode);
        for (int doc = 0; doc < 2; ++doc) {
            DocumentRun run(record, host);
            ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
            EXPECT_EQ(record.Pdev()->PageCount, 0u);
            EXPECT_TRUE(run.Page(Ink::Colour, kNoTracks));
            EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
        }
    }
    const Bytes got = host.Sink().Bytes();
    EXPECT_EQ(got, expected) << FirstDifference(got, expected);
}

// A card's two panel buffers are kept for the next card and the next
// document of the record: after the first card no card takes them afresh,
// and the pool holds the same after every card.
TEST_F(FlowTest, PanelBuffersAreKeptForTheNextCards) {
    const DocSettings settings{.BothSides = true};
    StoreDeviceSettings(root_.Store(), settings);
    Host host;
    Record record(host, MakeDevmode(settings));
    std::vector<size_t> allocations;
    std::vector<size_t> held;
    for (int doc = 0; doc < 2; ++doc) {
        DocumentRun run(record, host);
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
        for (int card = 0; card < 3; ++card) {
            // Reset before each card, so that Allocations counts what this one card took.
            engine::ResetPoolCounters();
            ASSERT_TRUE(run.Page(Ink::Colour, kNoTracks));
            ASSERT_TRUE(run.Page(Ink::Resin, kNoTracks));
            allocations.push_back(engine::GetPoolStats().Allocations);
            held.push_back(engine::GetPoolStats().OutstandingBytes);
        }
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
    }
    // Index 0 is the first card, which takes two blocks more than the second because it makes both
    // panel buffers.
    EXPECT_EQ(allocations[1] + 2, allocations[0]) << "the first card makes the two buffers";
    // Six cards are counted, three for each document. Index 3 is the first card of the second
    // document, so buffers given up by DrvEndDoc would show there as extra allocations.
    for (size_t card = 2; card < allocations.size(); ++card) {
        EXPECT_EQ(allocations[card], allocations[1]) << "card " << card;
        EXPECT_EQ(held[card], held[1]) << "card " << card;
    }
}

TEST_F(FlowTest, PagesAlternateSidesOnlyWhenBothSidesPrint) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "two-sided" : "one-sided");
        const DocSettings settings{.BothSides = both};
        StoreDeviceSettings(root_.Store(), settings);
        Host host;
        Record record(host, MakeDevmode(settings));
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
        for (DWORD page = 1; page <= 4; ++page) {
            // Drawn before DrvStartPage on purpose: the checks below can then tell whether the
            // start of the page really wiped the old contents.
            record.Bitmaps().Draw(Ink::Colour);
            // Ink::Colour leaves the resin layer alone, so one black byte is put there by hand.
            record.Bitmaps().Black[0] = 0x00;
            ASSERT_TRUE(DrvStartPage(record.Surface()));
            EXPECT_EQ(record.Pdev()->PageCount, page);
            // With both sides printing, pages 1, 2, 3 and 4 give sides 0, 1, 0 and 1; otherwise
            // each page is side 0. The pages are never sent, so the count and the side come from
            // DrvStartPage alone.
            EXPECT_EQ(record.Pdev()->Side, both ? (page + 1) % 2 : 0u) << "page " << page;
            EXPECT_EQ(record.Pdev()->BlackLayerActive, 1u);
            // Both layers start white.
            EXPECT_TRUE(std::all_of(record.Bitmaps().Colour.begin(), record.Bitmaps().Colour.end(),
                                    [](BYTE b) { return b == 0xFF; }));
            EXPECT_TRUE(std::all_of(record.Bitmaps().Black.begin(), record.Bitmaps().Black.end(),
                                    [](BYTE b) { return b == 0xFF; }));
        }
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
    }
}

TEST_F(FlowTest, SetCopyCountReachesTheHeader) {
    StoreDeviceSettings(root_.Store(), {});
    Host host;
    Host oracle;
    // The oracle gets the three copies through its device mode, the record under test through the
    // escape. Equal streams show that both ways lead to the same header.
    const Bytes expected = Expected(oracle, MakeDevmode({.Copies = 3}), {W(), S(Ink::Colour, 0)});
    {
        Record record(host, MakeDevmode({}));
        DWORD copies = 3;
        // Sent before DrvStartDoc, so the count has to last through the start of the document
        // until the header is written.
        ASSERT_EQ(DrvEscape(record.Surface(), SETCOPYCOUNT, sizeof copies, &copies, 0, nullptr),
                  1u);
        DocumentRun run(record, host);
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
        EXPECT_TRUE(run.Page(Ink::Colour, kNoTracks));
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
    }
    const Bytes got = host.Sink().Bytes();
    EXPECT_EQ(got, expected) << FirstDifference(got, expected);
}

TEST_F(FlowTest, EscapesAnswerByTheirTable) {
    StoreDeviceSettings(root_.Store(), {});
    Host host;
    Record record(host, MakeDevmode({}));
    SURFOBJ* pso = record.Surface();
    // Its dhpdev is null. Only the support query answers for such a surface; the other escapes
    // tried on it report failure.
    SURFOBJ orphan{}; // a surface without a device record

    struct Row {
        const char* Name;
        SURFOBJ* Surface;
        ULONG Escape;
        Bytes In;        // cjIn is its size
        bool NullIn;     // pvIn NULL whatever In holds
        ULONG Expected;  // the escape's result
        SHORT Copies;    // dmCopies afterwards (0: not looked at)
        Bytes Written;   // what reached the spooler
        ULONG LastError; // 0: not looked at
    };
    // Builds escape input in little-endian order: w16(20) gives the bytes 0x14, 0x00.
    auto w16 = [](WORD v) { return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
    auto w32 = [](DWORD v) {
        return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // PASSTHROUGH input is a 16-bit count followed by the data. A count of 20 before these 8 bytes
    // passes 8, and a count of 3 passes "ABC".
    const Bytes payload = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    const Row rows[] = {
        {"query.passthrough", pso, QUERYESCSUPPORT, w16(PASSTHROUGH), false, 1, 0, {}, 0},
        {"query.setcopycount", pso, QUERYESCSUPPORT, w16(SETCOPYCOUNT), false, 1, 0, {}, 0},
        {"query.18", pso, QUERYESCSUPPORT, w16(18), false, 0, 0, {}, 0},
        {"query.query_itself", pso, QUERYESCSUPPORT, w16(QUERYESCSUPPORT), false, 0, 0, {}, 0},
        {"query.null_in", pso, QUERYESCSUPPORT, w16(PASSTHROUGH), true, 0, 0, {}, 0},
        {"query.one_byte_in", pso, QUERYESCSUPPORT, {PASSTHROUGH}, false, 0, 0, {}, 0},
        {"query.no_record", &orphan, QUERYESCSUPPORT, w16(SETCOPYCOUNT), false, 1, 0, {}, 0},
        {"copies.zero_is_one", pso, SETCOPYCOUNT, w32(0), false, 1, 1, {}, 0},
        {"copies.seven", pso, SETCOPYCOUNT, w32(7), false, 1, 7, {}, 0},
        {"copies.9999", pso, SETCOPYCOUNT, w32(9999), false, 1, 9999, {}, 0},
        {"copies.50000_is_9999", pso, SETCOPYCOUNT, w32(50000), false, 1, 9999, {}, 0},
        {"copies.huge_is_9999", pso, SETCOPYCOUNT, w32(0xFFFFFFFF), false, 1, 9999, {}, 0},
        {"copies.null_in", pso, SETCOPYCOUNT, w32(5), true, 0xFFFFFFFF, 0, {}, 0},
        {"copies.short_in", pso, SETCOPYCOUNT, w16(5), false, 0xFFFFFFFF, 0, {}, 0},
        {"copies.no_record", &orphan, SETCOPYCOUNT, w32(5), false, 0xFFFFFFFF, 0, {}, 0},
        {"pass.count_limited_by_cjin", pso, PASSTHROUGH, cat(w16(20), payload), false, 8, 0,
         payload, 0},
        {"pass.count_below_cjin",
         pso,
         PASSTHROUGH,
         cat(w16(3), payload),
         false,
         3,
         0,
         {'A', 'B', 'C'},
         0},
        {"pass.cjin_2", pso, PASSTHROUGH, w16(5), false, 0, 0, {}, 0},
        {"pass.cjin_1", pso, PASSTHROUGH, {5}, false, 0, 0, {}, 0},
        {"pass.cjin_0", pso, PASSTHROUGH, {}, false, 0xFFFFFFFF, 0, {}, ERROR_INVALID_PARAMETER},
        {"pass.null_in",
         pso,
         PASSTHROUGH,
         cat(w16(2), payload),
         true,
         0xFFFFFFFF,
         0,
         {},
         ERROR_INVALID_PARAMETER},
        {"pass.no_record",
         &orphan,
         PASSTHROUGH,
         cat(w16(2), payload),
         false,
         0xFFFFFFFF,
         0,
         {},
         ERROR_INVALID_PARAMETER},
        {"other.escape", pso, 4096, w32(1), false, 0, 0, {}, 0},
    };
    for (const Row& row : rows) {
        host.Sink().Clear();
        // No copies row expects 2 as its new value, so finding 2 afterwards proves that a refused
        // request changed nothing.
        record.Pdev()->Devmode->dmCopies = 2;
        EngSetLastError(0);
        // cjIn 0 still comes with a buffer, as applications pass one.
        Bytes in = row.In;
        // An empty vector may hand out a null pointer. Reserving room gives the row with cjIn 0 a
        // real buffer, so it tests the size and not the null input.
        in.reserve(4);
        // A recognisable filler, so that an output the escape should not touch can be checked.
        DWORD out = 0xDEADBEEF;
        const ULONG got =
            DrvEscape(row.Surface, row.Escape, static_cast<ULONG>(in.size()),
                      row.NullIn ? nullptr : static_cast<void*>(in.data()), sizeof out, &out);
        EXPECT_EQ(got, row.Expected) << row.Name << ": result";
        // Only successful SETCOPYCOUNT rows name a count. It must be stored in the device mode and
        // handed back to the caller, after limiting to 1 to 9999: 0 becomes 1 and 50000 becomes
        // 9999.
        if (row.Copies != 0) {
            EXPECT_EQ(record.Pdev()->Devmode->dmCopies, row.Copies) << row.Name << ": dmCopies";
            EXPECT_EQ(out, static_cast<DWORD>(row.Copies)) << row.Name << ": copies handed back";
        } else if (row.Escape == SETCOPYCOUNT) {
            EXPECT_EQ(record.Pdev()->Devmode->dmCopies, 2) << row.Name << ": dmCopies unchanged";
            EXPECT_EQ(out, 0xDEADBEEFu) << row.Name << ": output left alone";
        }
        EXPECT_EQ(host.Sink().Bytes(), row.Written) << row.Name << ": bytes written";
        if (row.LastError != 0) {
            EXPECT_EQ(EngGetLastError(), row.LastError) << row.Name << ": last error";
        }
    }
    // A PASSTHROUGH the spooler refuses reports 0 bytes.
    host.Sink().Clear();
    // Makes the next write fail, which must come back as 0 and not as the 0xFFFFFFFF used for
    // invalid input.
    host.Sink().FailWrite(1);
    Bytes in = cat(w16(4), payload);
    EXPECT_EQ(DrvEscape(pso, PASSTHROUGH, static_cast<ULONG>(in.size()), in.data(), 0, nullptr),
              0u);
    // A shortened one reports what the spooler took.
    host.Sink().Clear();
    // The next write takes only 2 bytes of the 4 requested, and the escape must return that 2.
    host.Sink().ShortenWrite(1, 2);
    EXPECT_EQ(DrvEscape(pso, PASSTHROUGH, static_cast<ULONG>(in.size()), in.data(), 0, nullptr),
              2u);
}

TEST_F(FlowTest, SpoolTypeIsRaw) {
    StoreDeviceSettings(root_.Store(), {});
    Host host;
    Record record(host, MakeDevmode({}));
    WCHAR type[8];
    // Filled with a marker so that a write beyond the string can be seen: "RAW" and its terminator
    // take elements 0 to 3, and element 4 must keep its mark.
    std::fill(std::begin(type), std::end(type), u'#');
    EXPECT_TRUE(DrvQuerySpoolType(reinterpret_cast<DHPDEV>(record.Pdev()), type));
    EXPECT_EQ(std::u16string(type), u"RAW");
    EXPECT_EQ(type[4], u'#') << "wrote past the terminator";
}

TEST_F(FlowTest, EntryPointsRefuseAnInvalidRecord) {
    StoreDeviceSettings(root_.Store(), {});
    Host host;
    Record record(host, MakeDevmode({}));
    // A surface whose record has lost its end signature, and none at all.
    CardPdev broken = *record.Pdev();
    broken.SignatureEnd[0] = 'X';
    SURFOBJ brokenSurface = *record.Surface();
    brokenSurface.dhpdev = reinterpret_cast<DHPDEV>(&broken);
    WCHAR type[4] = {u'#', u'#', u'#', u'#'};
    for (SURFOBJ* pso : {&brokenSurface, static_cast<SURFOBJ*>(nullptr)}) {
        SCOPED_TRACE(pso ? "broken record" : "no surface");
        // The result arrives as an argument, so the entry point has already run when the error
        // code is read here. Each call is preceded by a reset of that code, so an error left by
        // the previous one cannot make a check pass.
        auto check = [](const char* name, BOOL result) {
            const ULONG error = EngGetLastError();
            EXPECT_FALSE(result) << name;
            EXPECT_EQ(error, static_cast<ULONG>(ERROR_INVALID_PARAMETER)) << name;
        };
        EngSetLastError(0);
        check("DrvStartDoc", DrvStartDoc(pso, nullptr, 1));
        EngSetLastError(0);
        check("DrvStartPage", DrvStartPage(pso));
        EngSetLastError(0);
        check("DrvSendPage", DrvSendPage(pso));
        EngSetLastError(0);
        check("DrvEndDoc", DrvEndDoc(pso, 0));
        EngSetLastError(0);
        check("DrvQuerySpoolType", DrvQuerySpoolType(pso ? pso->dhpdev : nullptr, type));
    }
    // A refused call must leave the caller's buffer as it was and write nothing.
    EXPECT_EQ(type[0], u'#');
    EXPECT_TRUE(host.Sink().Bytes().empty());
}

// Without its resin layer a page cannot be read: it fails plainly, and
// nothing of it reaches the spooler.
TEST_F(FlowTest, PageWithoutResinLayerFailsBeforeWriting) {
    StoreDeviceSettings(root_.Store(), {});
    Host host;
    Record record(host, MakeDevmode({}));
    ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
    ASSERT_TRUE(DrvStartPage(record.Surface()));
    record.Bitmaps().Draw(Ink::Colour);
    // Taken away after drawing, so only the sending of the page meets the missing layer.
    record.Pdev()->BlackSurfObj = nullptr;
    EngSetLastError(0);
    EXPECT_FALSE(DrvSendPage(record.Surface()));
    EXPECT_EQ(EngGetLastError(), static_cast<ULONG>(ERROR_INVALID_HANDLE));
    // This is the first page of the document, so the start word must be missing too: the page is
    // read before anything is written.
    EXPECT_TRUE(host.Sink().Bytes().empty());
    EXPECT_EQ(record.Pdev()->Panels.Data, nullptr);
    // The failed page does not leave the document stuck; it can still be ended.
    EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
}

// A front that could not be written completely ends its card: the back is
// not sent after it (the printer would read it as part of the front), and
// the page reports the failure.
TEST_F(FlowTest, FrontCutShortEndsTheCardAndFailsThePage) {
    const DocSettings settings{.BothSides = true};
    StoreDeviceSettings(root_.Store(), settings);
    const Bytes devmode = MakeDevmode(settings);
    Host host;
    Host oracle;
    // The complete front, two-sided header included, to compare the truncated stream against.
    const Bytes front = ExpectedSide(oracle, devmode, {Ink::Colour, 0, false, kNoTracks});
    Record record(host, devmode);
    DocumentRun run(record, host);
    ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
    ASSERT_TRUE(run.Page(Ink::Colour, kNoTracks));
    // Takes the start word out of the way, so that the next call to Added returns bytes of the
    // card alone.
    ASSERT_EQ(run.Added(), StartWord(false));
    // The front's third write (a header command) fails.
    host.Sink().FailWrite(3);
    // This page is the back. Sending it first writes the held front, and that is where the failure
    // strikes.
    EXPECT_FALSE(run.Page(Ink::Resin, kNoTracks));
    const Bytes got = run.Added();
    // What did arrive must be a true beginning of the front: shorter than the whole and equal to
    // it up to the cut.
    EXPECT_LT(got.size(), front.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), front.begin())) << FirstDifference(got, front);
    // One write for the start word and three for the front, the refused one included; a higher
    // number would mean that later commands or the back were still tried.
    EXPECT_EQ(host.Sink().Calls(), 3u + 1u) << "writes went on after the failure";
    // Neither the held front nor the new back may stay in the record, or a later call could still
    // send it.
    EXPECT_EQ(record.Pdev()->HeldPanels.Data, nullptr);
    EXPECT_EQ(record.Pdev()->Panels.Data, nullptr);
    EXPECT_TRUE(DrvEndDoc(record.Surface(), ED_ABORTDOC));
    // An aborted document adds nothing more, not even the rest of the broken card.
    EXPECT_TRUE(run.Added().empty());
}

// The last card of a document held as a front and sent at the end: when it
// cannot be written, the end of the document says so, and still ends it.
TEST_F(FlowTest, HeldFrontThatCannotBeWrittenFailsTheEndOfTheDocument) {
    const DocSettings settings{.BothSides = true};
    StoreDeviceSettings(root_.Store(), settings);
    Host host;
    Record record(host, MakeDevmode(settings));
    DocumentRun run(record, host);
    ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1));
    // The front is only held here, so its first write happens inside DrvEndDoc.
    ASSERT_TRUE(run.Page(Ink::Colour, {"HELD", nullptr, nullptr}));
    // The spooler takes none of the bytes of the next write, which must count as a failure just as
    // a refused write does.
    host.Sink().ShortenWrite(1, 0);
    EXPECT_FALSE(DrvEndDoc(record.Surface(), 0));
    // Although it reports failure, DrvEndDoc has to finish its work: the started flag, the held
    // panels and the stripe data are all gone, so the card cannot leak into the next document.
    EXPECT_EQ(record.Pdev()->DocStarted & kDocStarted, 0u);
    EXPECT_EQ(record.Pdev()->HeldPanels.Data, nullptr);
    EXPECT_EQ(record.Pdev()->TrackData[0], nullptr);
    // The record takes the next document as usual.
    host.Sink().Clear();
    ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 2));
    // The next document counts from zero, as it would after one that ended normally.
    EXPECT_EQ(record.Pdev()->PageCount, 0u);
    EXPECT_TRUE(DrvEndDoc(record.Surface(), 0));
}

} // namespace
} // namespace zephra::test
