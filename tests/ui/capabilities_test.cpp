// DrvDeviceCapabilities, as a table: every index with and without an
// output buffer, from the defaults and from a caller's record in portrait
// form 542. Output buffers are preset with a sentinel; what the call must
// not write stays the sentinel. Every path releases the module's lock.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/capabilities.h"

namespace zephra::test {
namespace {

// Also used as the fill that whole-buffer comparisons expect back, so a byte the call wrongly sets
// to 0xDE itself would go unnoticed.
constexpr BYTE kSentinel = 0xDE;

// Lays 16-bit values out low byte first, as a WORD array sits in memory: 542 is 0x021E and becomes
// 1E 02.
std::vector<BYTE> Words(std::initializer_list<WORD> words) {
    std::vector<BYTE> out;
    for (WORD w : words) {
        out.push_back(static_cast<BYTE>(w & 0xFF));
        out.push_back(static_cast<BYTE>(w >> 8));
    }
    return out;
}
// Same layout for 32-bit values, four bytes each: 508 is 0x1FC and becomes FC 01 00 00. The cast
// to unsigned comes before the shift, so a negative value is split by its bit pattern.
std::vector<BYTE> Longs(std::initializer_list<LONG> longs) {
    std::vector<BYTE> out;
    for (LONG l : longs) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<BYTE>(static_cast<uint32_t>(l) >> (8 * i)));
        }
    }
    return out;
}
// Each name fills a fixed slot of UTF-16 units, zero-padded to the end. A name must not exceed
// slot units, since memcpy copies its full length into slot * 2 bytes; one of exactly slot units
// would have no terminator.
std::vector<BYTE> Names(std::initializer_list<std::u16string> names, size_t slot) {
    std::vector<BYTE> out;
    for (const auto& n : names) {
        std::vector<BYTE> s(slot * 2, 0);
        std::memcpy(s.data(), n.data(), n.size() * 2);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

enum class Caller { None, Portrait542 };

// One expected answer. Result must hold both with and without an output buffer, while Output lists
// the exact bytes written from the start of the buffer.
struct CapabilityCase {
    const char* Name;
    WORD Index;
    Caller Record;
    DWORD Result;
    std::vector<BYTE> Output; // empty: nothing written
};

std::vector<BYTE> Portrait542() {
    std::vector<BYTE> dm = DefaultDevmode();
    DEVMODEW* d = AsDevmode(dm);
    d->dmOrientation = DMORIENT_PORTRAIT;
    d->dmPaperSize = 542;
    return dm;
}

class CapabilitiesTest : public UiTest {
  protected:
    // The record is built afresh for each call and outlives it, so nothing the call might write
    // into it carries over to the next query. Caller::None passes a null record, which makes the
    // driver use its defaults.
    DWORD Query(WORD index, BYTE* output, Caller caller) {
        std::vector<BYTE> record = Portrait542();
        return DrvDeviceCapabilities(printer_, const_cast<PWSTR>(u"Zephra"), index, output,
                                     caller == Caller::Portrait542 ? AsDevmode(record) : nullptr);
    }
};

TEST_F(CapabilitiesTest, EveryIndexAnswersFromTheRecordAndTheFormTable) {
    const std::vector<BYTE> paperNames =
        Names({u"White Border", u"CR-80 Edge to Edge"}, CCHPAPERNAME);
    // Extents pack the width in the low word and the height in the high word, so 543 + 860 * 65536
    // is 0x035C021F. The portrait 542 record gives 840 by 508, while DC_PAPERSIZE lists the same
    // form as 508 by 840. The paper lists do not depend on the caller's record: both forms come
    // back in the same order either way.
    const std::vector<CapabilityCase> cases = {
        {"fields", DC_FIELDS, Caller::None, 0x001FFD13, {}},
        {"papers", DC_PAPERS, Caller::None, 2, Words({542, 557})},
        {"papersize", DC_PAPERSIZE, Caller::None, 2, Longs({508, 840, 543, 860})},
        {"minextent", DC_MINEXTENT, Caller::None, 543 + 860 * 65536u, {}},
        {"maxextent", DC_MAXEXTENT, Caller::None, 543 + 860 * 65536u, {}},
        {"minextent-542-portrait", DC_MINEXTENT, Caller::Portrait542, 840 + 508 * 65536u, {}},
        {"maxextent-542-portrait", DC_MAXEXTENT, Caller::Portrait542, 840 + 508 * 65536u, {}},
        {"bins", DC_BINS, Caller::None, 1, Words({257})},
        {"duplex", DC_DUPLEX, Caller::None, 0, {}},
        {"size", DC_SIZE, Caller::None, 220, {}},
        {"extra", DC_EXTRA, Caller::None, 456, {}},
        {"version", DC_VERSION, Caller::None, 0x0401, {}},
        {"driver", DC_DRIVER, Caller::None, 0x0100, {}},
        {"binnames", DC_BINNAMES, Caller::None, 1, Names({u"Card feeder"}, CCHBINNAME)},
        {"enumresolutions", DC_ENUMRESOLUTIONS, Caller::None, 1, Longs({300, 300})},
        {"enumresolutions-542", DC_ENUMRESOLUTIONS, Caller::Portrait542, 1, Longs({298, 298})},
        {"filedependencies", DC_FILEDEPENDENCIES, Caller::None, 1, Words({0})},
        {"truetype", DC_TRUETYPE, Caller::None, DCTT_BITMAP, {}},
        {"papernames", DC_PAPERNAMES, Caller::None, 2, paperNames},
        {"orientation", DC_ORIENTATION, Caller::None, 90, {}},
        {"copies", DC_COPIES, Caller::None, 9999, {}},
        {"mediaready", DC_MEDIAREADY, Caller::None, 2, paperNames},
        {"staple", DC_STAPLE, Caller::None, 0, {}},
        {"colordevice", DC_COLORDEVICE, Caller::None, 1, {}},
        {"papers-542", DC_PAPERS, Caller::Portrait542, 2, Words({542, 557})},
        {"fields-542", DC_FIELDS, Caller::Portrait542, 0x001FFD13, {}},
    };
    for (const CapabilityCase& c : cases) {
        EXPECT_EQ(Query(c.Index, nullptr, c.Record), c.Result) << c.Name << ": without output";
        // 600 bytes exceed the largest expected output, two paper names of 64 UTF-16 units or 256
        // bytes, which leaves a tail to check. A new row with more output needs a larger buffer,
        // because the comparison below takes Output.size() bytes from it.
        std::vector<BYTE> out(600, kSentinel);
        EXPECT_EQ(Query(c.Index, out.data(), c.Record), c.Result) << c.Name << ": with output";
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + c.Output.size()), c.Output)
            << c.Name << ": output";
        // Starts right after the expected bytes, so an index with an empty Output has its whole
        // buffer checked. The ASSERT ends the test at the first stray byte instead of reporting
        // hundreds, and the remaining cases do not run.
        for (size_t i = c.Output.size(); i < out.size(); ++i) {
            ASSERT_EQ(out[i], kSentinel) << c.Name << ": byte " << i << " written";
        }
    }
}

TEST_F(CapabilitiesTest, UnansweredIndexesGiveMinusOneAndWriteNothing) {
    // Single values around the answered indexes plus the extremes 0 and 0xFFFF; the loop adds the
    // run 19 to 28.
    std::vector<WORD> indexes = {0, 31, 33, 34, 35, 100, 0xFFFF};
    for (WORD i = 19; i <= 28; ++i) {
        indexes.push_back(i);
    }
    for (WORD index : indexes) {
        std::vector<BYTE> out(64, kSentinel);
        // GDI_ERROR is all bits set in a DWORD, which is the -1 of the test's name. The refusal
        // must hold with a buffer and no record, and with a record and no buffer.
        EXPECT_EQ(Query(index, out.data(), Caller::None), GDI_ERROR) << "index " << index;
        EXPECT_EQ(Query(index, nullptr, Caller::Portrait542), GDI_ERROR) << "index " << index;
        EXPECT_EQ(out, std::vector<BYTE>(64, kSentinel)) << "index " << index;
    }
}

// Settings are stored for the printer first, so the query runs with something other than plain
// defaults. DC_EXTRA must still report 456, the size of the private part.
TEST_F(CapabilitiesTest, StoredDeviceSettingsAreOverlaidButDuplexStaysZero) {
    PrivateDevmode p = DefaultPrivate();
    p.ModelFlags = 0x77; // duplex unit and the wide head
    StoreDeviceSettings(p);
    EXPECT_EQ(Query(DC_DUPLEX, nullptr, Caller::None), 0u);
    EXPECT_EQ(Query(DC_EXTRA, nullptr, Caller::None), 456u);
}

TEST_F(CapabilitiesTest, TheLockIsTakenOnceAndReleasedOnEveryPath) {
    // The zero fill supplies the dmSpecVersion of 0, so setting dmSize is enough to make a record
    // the driver refuses.
    std::vector<BYTE> unusable(220, 0);
    AsDevmode(unusable)->dmSize = 150; // unknown size with dmSpecVersion 0
    // FailAllocation is the number of the allocation that should fail, with 0 for none. The four
    // rows leave the call at different points: after an answer, on an unknown index, on a refused
    // record and on a failed allocation.
    struct Path {
        const char* Name;
        WORD Index;
        DEVMODEW* Record;
        unsigned FailAllocation;
        DWORD Result;
    } paths[] = {
        {"answered", DC_PAPERS, nullptr, 0, 2},
        {"unanswered", 19, nullptr, 0, GDI_ERROR},
        {"record-refused", DC_PAPERS, AsDevmode(unusable), 0, GDI_ERROR},
        {"no-memory", DC_PAPERS, nullptr, 1, GDI_ERROR},
    };
    for (const Path& p : paths) {
        // The counter is cumulative, so each path is measured against its own starting value.
        const unsigned long enters = kernel::CriticalSectionEnters();
        kernel::FailAllocation(p.FailAllocation);
        EXPECT_EQ(DrvDeviceCapabilities(printer_, const_cast<PWSTR>(u"Zephra"), p.Index, nullptr,
                                        p.Record),
                  p.Result)
            << p.Name;
        // Switched off before the checks, so the injected failure cannot hit an allocation made
        // outside the call under test.
        kernel::FailAllocation(0);
        // One more enter shows the lock was taken, even on the failing paths; zero held sections
        // then shows that this enter was matched by a leave.
        EXPECT_EQ(kernel::CriticalSectionEnters(), enters + 1) << p.Name;
        EXPECT_EQ(kernel::HeldCriticalSections(), 0) << p.Name << ": lock left held";
    }
}

} // namespace
} // namespace zephra::test
