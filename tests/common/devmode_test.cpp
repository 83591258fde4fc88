// The device mode record: defaults, the merge table and its edge cases.
#include "common/devmode.h"
#include "tests/support/devmode_builder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;
using zephra::test::PrivateOf;
using zephra::test::SetPrivate;

// Reads up to the terminating zero, so the field must hold one. A name that fills its field
// completely must not be passed in.
std::u16string Name(const WCHAR* field) {
    return std::u16string(field);
}

// Reads the defaults through the declared fields, while the layout test reads them at raw offsets.
// If only one of the two fails, suspect the record's declaration rather than the default values.
TEST(DevmodeDefaults, PublicAndPrivateFieldsAreTheDriverDefaults) {
    auto bytes = DefaultDevmode(u"Card printer");
    const DEVMODEW* dm = AsDevmode(bytes);
    EXPECT_EQ(dm->dmSize, 220);
    EXPECT_EQ(dm->dmDriverExtra, 456);
    EXPECT_EQ(dm->dmSpecVersion, 0x0401);
    EXPECT_EQ(dm->dmDriverVersion, 0x0100);
    EXPECT_EQ(dm->dmFields, 0x001FFD13u);
    EXPECT_EQ(dm->dmOrientation, 2);
    EXPECT_EQ(dm->dmPaperSize, 557);
    EXPECT_EQ(dm->dmPaperLength, 543);
    EXPECT_EQ(dm->dmPaperWidth, 860);
    EXPECT_EQ(dm->dmPelsWidth, 1016u);
    EXPECT_EQ(dm->dmPelsHeight, 642u);
    EXPECT_EQ(dm->dmDuplex, 1);
    EXPECT_EQ(dm->dmDefaultSource, 257);
    EXPECT_EQ(Name(dm->dmFormName), u"Card");
    EXPECT_EQ(Name(dm->dmDeviceName), u"Card printer");

    // This is a copy. Changing it has no effect on the record until SetPrivate writes it back,
    // which is why the tests below read, edit and store in three steps.
    const PrivateDevmode p = PrivateOf(dm);
    // The signature fills its four bytes without a terminator, and ModelFlags follows directly, so
    // the length has to be given explicitly.
    EXPECT_EQ(std::string(p.Signature, 4), "UM20");
    EXPECT_EQ(p.ModelFlags, 0x75);
    EXPECT_EQ(p.ColourFormat[0], kFormatYmck);
    EXPECT_EQ(p.ColourFormat[1], kFormatKr);
    EXPECT_EQ(p.BlackOptions[0].ResinExceptPicture, 1u);
    EXPECT_EQ(p.BlackOptions[1].ResinNever, 1u);
    EXPECT_EQ(p.OvercoatOptions[0].OvercoatArea, kAreaWholeCard);
    EXPECT_EQ(p.OvercoatOptions[1].OvercoatArea, kAreaNone);
    // The default record is landscape, so the orientation bytes are 2 here. The layout test starts
    // from a portrait record and expects 1 in the same fields.
    EXPECT_EQ(p.OvercoatOptions[1].SecureOrientation, 2);
    EXPECT_EQ(p.UiOrientation, 2);
    EXPECT_EQ(p.TrackStartChar[0], 0x125u);
    EXPECT_EQ(p.TrackStartChar[2], 0x13Bu);
    EXPECT_EQ(p.TrackEndChar[1], 0x13Fu);
    EXPECT_STREQ(p.MacroStart, "${");
    EXPECT_STREQ(p.MacroEnd, "}$");
    EXPECT_EQ(p.ColourMatrix[0], -80);
    EXPECT_EQ(p.ColourMatrix[3], 144);
    EXPECT_EQ(p.ColourMatrix[7], 112);
    EXPECT_EQ(p.GammaCurve, 3);
    EXPECT_EQ(p.KkkLevel, 6u);
}

// The name field has 32 characters and the last is kept for the terminator. A name of 31 fits
// exactly, while one of 40 loses its last nine.
TEST(DevmodeDefaults, PrinterNamesAreCutTo31Characters) {
    const std::u16string n31(31, u'a');
    const std::u16string n40(40, u'b');
    auto a = DefaultDevmode(n31.c_str());
    auto b = DefaultDevmode(n40.c_str());
    EXPECT_EQ(Name(AsDevmode(a)->dmDeviceName), n31);
    EXPECT_EQ(Name(AsDevmode(b)->dmDeviceName), std::u16string(31, u'b'));
}

// One row of the merge table: what the source carries, and what the
// destination must show afterwards.
struct MergeCase {
    const char* Name;
    // Runs on two complete default records: landscape, form 557, one copy. A row changes only what
    // it is about, and may edit either record.
    std::function<void(DEVMODEW* source, DEVMODEW* destination)> Prepare;
    // Sees the destination after the call, including when the merge was refused.
    std::function<void(const DEVMODEW* merged)> Check;
    // What MergeDevmode must return. Only a row whose source is refused needs to state it.
    BOOL Result = TRUE;
};

// Edits the flags through a copy of the private part, so the other private fields keep their
// values.
void SetModelFlags(DEVMODEW* dm, BYTE flags) {
    PrivateDevmode p = PrivateOf(dm);
    p.ModelFlags = flags;
    SetPrivate(dm, p);
}

// Where an expected value equals the destination's default, the row shows that the source's value
// was turned down. Copies are taken from 1 to 9999: 0, -5 and 10000 leave the destination's 1, and
// 9999 is the largest that gets through.
const MergeCase kMergeCases[] = {
    {"copies-0", [](DEVMODEW* s, DEVMODEW*) { s->dmCopies = 0; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 1); }},
    {"copies-negative", [](DEVMODEW* s, DEVMODEW*) { s->dmCopies = -5; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 1); }},
    {"copies-10000", [](DEVMODEW* s, DEVMODEW*) { s->dmCopies = 10000; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 1); }},
    {"copies-9999", [](DEVMODEW* s, DEVMODEW*) { s->dmCopies = 9999; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 9999); }},
    {"orientation-0", [](DEVMODEW* s, DEVMODEW*) { s->dmOrientation = 0; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmOrientation, 2); }},
    {"orientation-3", [](DEVMODEW* s, DEVMODEW*) { s->dmOrientation = 3; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmOrientation, 2); }},
    {"orientation-unflagged-keeps-destination",
     [](DEVMODEW* s, DEVMODEW* d) {
         // Portrait differs from the default of 2, so a result of 1 can only be the destination's
         // own value. The source offers 0 and has its orientation flag switched off.
         d->dmOrientation = 1;
         s->dmOrientation = 0;
         s->dmFields &= ~static_cast<DWORD>(DM_ORIENTATION);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmOrientation, 1); }},
    {"duplex-vertical-becomes-simplex", [](DEVMODEW* s, DEVMODEW*) { s->dmDuplex = 2; },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmDuplex, 1); }},
    {"duplex-horizontal-without-unit",
     [](DEVMODEW* s, DEVMODEW*) {
         // Horizontal duplex depends on bit 0x02 of ModelFlags. 0x75 lacks it, so the merge falls
         // back to simplex; the next row uses 0x77, which has it. The destination's own default is
         // 0x75, so in that row the bit has to come from the source's private part.
         s->dmDuplex = 3;
         SetModelFlags(s, 0x75);
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmDuplex, 1);
         EXPECT_EQ(PrivateOf(d).SideFlags, 0);
     }},
    {"duplex-horizontal-with-unit-sets-both-sides",
     [](DEVMODEW* s, DEVMODEW*) {
         s->dmDuplex = 3;
         SetModelFlags(s, 0x77);
         PrivateDevmode p = PrivateOf(s);
         // Bit 0x02 asks for the back only and bit 0x01 stands for both sides. Horizontal duplex
         // replaces the first with the second: 0x02 goes in and 0x01 comes out.
         p.SideFlags = 0x02;
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmDuplex, 3);
         EXPECT_EQ(PrivateOf(d).SideFlags, 0x01);
     }},
    {"simplex-clears-both-sides",
     [](DEVMODEW* s, DEVMODEW*) {
         SetModelFlags(s, 0x77);
         PrivateDevmode p = PrivateOf(s);
         // Simplex contradicts bit 0x01, and when that bit is set both bits are dropped, so 0x03
         // becomes 0. A lone 0x02, as in the next row, does not contradict simplex and survives.
         p.SideFlags = 0x03;
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(PrivateOf(d).SideFlags, 0); }},
    {"simplex-keeps-back-only",
     [](DEVMODEW* s, DEVMODEW*) {
         SetModelFlags(s, 0x77);
         PrivateDevmode p = PrivateOf(s);
         p.SideFlags = 0x02;
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(PrivateOf(d).SideFlags, 0x02); }},
    {"form-id-9-changes-nothing",
     [](DEVMODEW* s, DEVMODEW*) {
         // The form id, width and name stand or fall together. Once id 9 is refused, the 2100 and
         // the X that came with it must not reach the destination either.
         s->dmPaperSize = 9;
         s->dmPaperWidth = 2100;
         s->dmFormName[0] = u'X';
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 557);
         EXPECT_EQ(d->dmPaperWidth, 860);
         EXPECT_EQ(Name(d->dmFormName), u"Card");
     }},
    {"form-id-0-is-custom",
     [](DEVMODEW* s, DEVMODEW*) {
         // Form id 0 is accepted and stored as 256, the custom form, and the source's own
         // dimensions are used. 700 by 500 already has the longer side as its width, so the
         // landscape record needs no swap.
         s->dmPaperSize = 0;
         s->dmPaperWidth = 700;
         s->dmPaperLength = 500;
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 256);
         EXPECT_EQ(d->dmPaperWidth, 700);
         EXPECT_EQ(d->dmPaperLength, 500);
     }},
    {"form-542-portrait",
     [](DEVMODEW* s, DEVMODEW*) {
         // Only the id and the orientation are set here; the source still carries the dimensions
         // of form 557. The results must therefore come from the form's own entry.
         s->dmPaperSize = 542;
         s->dmOrientation = 1;
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperLength, 840);
         EXPECT_EQ(d->dmPaperWidth, 508);
         // The dots follow from tenths of a millimetre at 298 dots per inch: 508 / 254 * 298 is
         // exactly 596, and 840 / 254 * 298 is about 985.5, stored as 986.
         EXPECT_EQ(d->dmPelsWidth, 596u);
         EXPECT_EQ(d->dmPelsHeight, 986u);
         EXPECT_EQ(d->dmPrintQuality, 298);
     }},
    {"form-542-landscape", [](DEVMODEW* s, DEVMODEW*) { s->dmPaperSize = 542; },
     [](const DEVMODEW* d) {
         // The source keeps its default landscape orientation, so the long side of the same form
         // becomes the width.
         EXPECT_EQ(d->dmPaperLength, 508);
         EXPECT_EQ(d->dmPaperWidth, 840);
         EXPECT_EQ(d->dmPelsWidth, 986u);
         EXPECT_EQ(d->dmPelsHeight, 596u);
     }},
    {"custom-without-pels-clears-their-flags",
     [](DEVMODEW* s, DEVMODEW*) {
         s->dmPaperSize = 256;
         s->dmPaperWidth = 800;
         s->dmPaperLength = 500;
         // A value whose flag is off must not be copied. The destination's 1016 stays in the
         // field, but it belongs to form 557 and does not describe an 800 by 500 card, so the
         // merged record must not flag it as valid.
         s->dmPelsWidth = 7;
         s->dmFields &= ~static_cast<DWORD>(DM_PELSWIDTH | DM_PELSHEIGHT);
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 256);
         EXPECT_EQ(d->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT), 0u);
         EXPECT_EQ(d->dmPelsWidth, 1016u) << "the destination's own value stays";
     }},
    {"custom-with-pels-takes-them",
     [](DEVMODEW* s, DEVMODEW*) {
         s->dmPaperSize = 256;
         s->dmPaperWidth = 800;
         s->dmPaperLength = 500;
         // The flags for both dot counts are already set in the default dmFields, so this row only
         // has to supply the values.
         s->dmPelsWidth = 700;
         s->dmPelsHeight = 400;
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT), DM_PELSWIDTH | DM_PELSHEIGHT);
         EXPECT_EQ(d->dmPelsWidth, 700u);
         EXPECT_EQ(d->dmPelsHeight, 400u);
     }},
    {"foreign-private-part-defaults-take-the-merged-orientation",
     [](DEVMODEW* s, DEVMODEW*) {
         // The private defaults have to be written after the orientation is merged. Written
         // earlier, they would take the destination's landscape setting and the three orientation
         // bytes would be 2.
         s->dmOrientation = 1;
         PrivateDevmode p = PrivateOf(s);
         p.Signature[0] = 'X';
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) {
         const PrivateDevmode p = PrivateOf(d);
         EXPECT_EQ(p.UiOrientation, 1);
         EXPECT_EQ(p.OvercoatOptions[0].SecureOrientation, 1);
         EXPECT_EQ(p.OvercoatOptions[1].SecureOrientation, 1);
     }},
    {"dimensions-508x840-portrait-542",
     [](DEVMODEW* s, DEVMODEW* d) {
         // No form id and no orientation is flagged, and just one of the two dimensions is. The
         // unflagged length is still used, because 542 is found only from the pair 508 by 840.
         s->dmFields = DM_PAPERWIDTH;
         s->dmPaperWidth = 508;
         s->dmPaperLength = 840;
         // With this flag off, the matched size determines the orientation: the destination starts
         // at 2 and must end at 1.
         d->dmFields &= ~static_cast<DWORD>(DM_ORIENTATION);
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 542);
         EXPECT_EQ(d->dmOrientation, 1);
         EXPECT_EQ(d->dmPelsHeight, 986u);
     }},
    {"dimensions-860x543-landscape-557",
     [](DEVMODEW* s, DEVMODEW* d) {
         s->dmFields = DM_PAPERWIDTH;
         s->dmPaperWidth = 860;
         s->dmPaperLength = 543;
         d->dmFields &= ~static_cast<DWORD>(DM_ORIENTATION);
         // Starts the destination in portrait, so that the expected 2 can only come from the match
         // with 860 by 543.
         d->dmOrientation = 1;
     },
     [](const DEVMODEW* d) {
         EXPECT_EQ(d->dmPaperSize, 557);
         EXPECT_EQ(d->dmOrientation, 2);
     }},
    {"dimensions-500x800-custom",
     [](DEVMODEW* s, DEVMODEW*) {
         // 500 by 800 matches no card format, so the form becomes custom. Here the destination's
         // orientation flag stays on, its landscape setting holds, and the two numbers are
         // exchanged instead.
         s->dmFields = DM_PAPERLENGTH;
         s->dmPaperWidth = 500;
         s->dmPaperLength = 800;
     },
     [](const DEVMODEW* d) {
         // A custom size in a landscape record is laid out landscape.
         EXPECT_EQ(d->dmPaperSize, 256);
         EXPECT_EQ(d->dmPaperWidth, 800);
         EXPECT_EQ(d->dmPaperLength, 500);
     }},
    {"foreign-private-part-resets-to-defaults",
     [](DEVMODEW* s, DEVMODEW* d) {
         // Source, destination and default hold three different gamma values, 9, 7 and 3. The
         // expected 3 shows that a wrong signature brings in the defaults instead of keeping
         // either record's setting.
         PrivateDevmode p = PrivateOf(s);
         p.Signature[0] = 'X';
         p.GammaCurve = 9;
         SetPrivate(s, p);
         p = PrivateOf(d);
         p.GammaCurve = 7;
         SetPrivate(d, p);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(PrivateOf(d).GammaCurve, 3); }},
    {"no-private-part-keeps-destination",
     [](DEVMODEW* s, DEVMODEW* d) {
         // A missing private part is not treated like a foreign one: the destination keeps its own
         // settings, here the 7, and is not reset to 3.
         s->dmDriverExtra = 0;
         PrivateDevmode p = PrivateOf(d);
         p.GammaCurve = 7;
         SetPrivate(d, p);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(PrivateOf(d).GammaCurve, 7); }},
    {"areas-clamped-narrow-head",
     [](DEVMODEW* s, DEVMODEW*) {
         PrivateDevmode p = PrivateOf(s);
         // Without bit 0x04 the highest horizontal position is 985; with it, as in the 0x75 row
         // below, it is 1026. The highest vertical position is 641 in either case.
         p.ModelFlags = 0x71;
         // In the order left, top, right, bottom. 2000 and 1000 are cut to 985 and 900 to 641,
         // while -4 stays: only the upper limit is applied.
         p.OvercoatOptions[0].CoatArea1 = {2000, -4, 1000, 900};
         // 642 is one past the last permitted row and becomes 641, which fixes the limit exactly.
         p.OvercoatOptions[1].HoleArea2 = {0, 700, 5, 642};
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) {
         const PrivateDevmode p = PrivateOf(d);
         EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Left, 985);
         EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Top, -4);
         EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Right, 985);
         EXPECT_EQ(p.OvercoatOptions[0].CoatArea1.Bottom, 641);
         EXPECT_EQ(p.OvercoatOptions[1].HoleArea2.Top, 641);
         EXPECT_EQ(p.OvercoatOptions[1].HoleArea2.Bottom, 641);
     }},
    {"areas-clamped-wide-head",
     [](DEVMODEW* s, DEVMODEW*) {
         PrivateDevmode p = PrivateOf(s);
         p.ModelFlags = 0x75;
         p.OvercoatOptions[0].CoatArea1 = {2000, 0, 0, 900};
         SetPrivate(s, p);
     },
     [](const DEVMODEW* d) { EXPECT_EQ(PrivateOf(d).OvercoatOptions[0].CoatArea1.Left, 1026); }},
    {"unusable-source-is-rejected",
     [](DEVMODEW* s, DEVMODEW*) {
         // A size of 150 matches no known layout and the version field is 0, so DevmodeVersion
         // gives 0 and the record is refused. The 7 copies would reveal a merge that had begun
         // before the check.
         s->dmSize = 150;
         s->dmSpecVersion = 0;
         s->dmCopies = 7;
     },
     [](const DEVMODEW* d) { EXPECT_EQ(d->dmCopies, 1); }, FALSE},
};

// GoogleTest finds this overload by argument type and uses it to show the parameter. Without it,
// the row would be printed as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.Name;
}

// Carries the table rows. They are reported under Table/Merge, apart from the plain Merge tests
// further down.
class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, Row) {
    const MergeCase& c = GetParam();
    auto source = DefaultDevmode(u"source");
    auto destination = DefaultDevmode(u"destination");
    c.Prepare(AsDevmode(source), AsDevmode(destination));
    // Taken after Prepare, because a row may edit the destination. An earlier copy would count
    // those edits as changes made by the merge.
    auto before = destination;
    const BOOL result = MergeDevmode(AsDevmode(destination), AsDevmode(source));
    EXPECT_EQ(result, c.Result);
    if (!c.Result) {
        EXPECT_EQ(destination, before) << "a rejected record must leave the destination alone";
    }
    c.Check(AsDevmode(destination));
    EXPECT_EQ(AsDevmode(destination)->dmSize, 220);
    EXPECT_EQ(AsDevmode(destination)->dmSpecVersion, 0x0401);
}

INSTANTIATE_TEST_SUITE_P(Table, Merge, ::testing::ValuesIn(kMergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so copies-0 is registered as copies_0. Two rows
                             // must not end up with the same name after this.
                             std::string n = row.param.Name;
                             for (char& ch : n) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return n;
                         });

TEST(Merge, OldLayoutOf188BytesBringsItsPrivatePart) {
    // A 188-byte public part directly followed by a valid private part.
    auto full = DefaultDevmode(u"old");
    // Kept as a separate copy because it has to move: it sits at offset 220 in the full record and
    // at 188 in the old one.
    PrivateDevmode p = PrivateOf(AsDevmode(full));
    p.GammaCurve = 5;
    p.HeadPowerColour = 70;
    std::vector<BYTE> old(188 + 456);
    std::memcpy(old.data(), full.data(), 188);
    std::memcpy(old.data() + 188, &p, sizeof p);
    auto* src = reinterpret_cast<DEVMODEW*>(old.data());
    // The copied header still says 220. The private part is found through dmSize, so without this
    // line it would be looked for 32 bytes too far on.
    src->dmSize = 188;
    src->dmSpecVersion = 0x0320;
    src->dmCopies = 4;

    auto destination = DefaultDevmode(u"destination");
    ASSERT_TRUE(MergeDevmode(AsDevmode(destination), src));
    const DEVMODEW* d = AsDevmode(destination);
    // The destination keeps its own layout. Only the values move over, with the private part
    // landing at 220 again.
    EXPECT_EQ(d->dmSize, 220);
    EXPECT_EQ(d->dmSpecVersion, 0x0401);
    EXPECT_EQ(d->dmCopies, 4);
    EXPECT_EQ(PrivateOf(d).GammaCurve, 5);
    EXPECT_EQ(PrivateOf(d).HeadPowerColour, 70);
}

TEST(Merge, FormNameIsCopiedBounded) {
    auto source = DefaultDevmode(u"source");
    // Fills all 32 characters and leaves no terminator. The merge has to stop after 31 and write
    // the zero itself, or Name would read on past the field.
    for (int i = 0; i < 32; ++i) {
        AsDevmode(source)->dmFormName[i] = u'F';
    }
    auto destination = DefaultDevmode(u"destination");
    ASSERT_TRUE(MergeDevmode(AsDevmode(destination), AsDevmode(source)));
    EXPECT_EQ(Name(AsDevmode(destination)->dmFormName), std::u16string(31, u'F'));
}

// A missing source counts as success with nothing to do, unlike an unusable one, for which the
// merge returns FALSE.
TEST(Merge, NoSourceChangesNothing) {
    auto destination = DefaultDevmode(u"destination");
    auto before = destination;
    EXPECT_TRUE(MergeDevmode(AsDevmode(destination), nullptr));
    EXPECT_EQ(destination, before);
}

// A known size decides the version on its own: 212 gives 0x0400 although dmSpecVersion is 0. Only
// for an unknown size such as 150 is the record's own version field used.
TEST(DevmodeVersion, BySize) {
    DEVMODEW dm{};
    EXPECT_EQ(DevmodeVersion(nullptr), 0);
    dm.dmSize = 188;
    EXPECT_EQ(DevmodeVersion(&dm), 0x0320);
    dm.dmSize = 212;
    EXPECT_EQ(DevmodeVersion(&dm), 0x0400);
    dm.dmSize = 220;
    EXPECT_EQ(DevmodeVersion(&dm), 0x0401);
    dm.dmSize = 150;
    dm.dmSpecVersion = 0x0123;
    EXPECT_EQ(DevmodeVersion(&dm), 0x0123);
    dm.dmSpecVersion = 0;
    EXPECT_EQ(DevmodeVersion(&dm), 0);
    // Too short to hold its own dmFields: its private part would overlap
    // the header that locates it.
    dm.dmSize = 40;
    // A plausible version, so that the expected 0 can only come from the short size. Without that
    // check, 40 would be treated like 150 and give 0x0401.
    dm.dmSpecVersion = 0x0401;
    EXPECT_EQ(DevmodeVersion(&dm), 0);
}

// Complements the raw byte test in the layout file by naming the fields. Each stored value differs
// from its default, so a copied field can be told from one that was left alone.
TEST(StoredDeviceSettings, CopyTheDeviceBlockOnly) {
    auto record = DefaultDevmode(u"p");
    auto storedRecord = DefaultDevmode(u"p");
    PrivateDevmode stored = PrivateOf(AsDevmode(storedRecord));
    stored.ModelFlags = 0x17;
    stored.FeedFlags = 1;
    stored.EncodeOnly = 1;
    stored.HeadPositionAdjust = 60;
    stored.ImageStartAdjust = 40;
    stored.ImageEndAdjust = 45;
    stored.KkkOn = 1;
    stored.KkkLevel = 4;
    stored.MagVerify = 1;
    // Three bytes, so the terminator is copied as well.
    std::memcpy(stored.MacroStart, "<<", 3);
    stored.SideFlags = 1;  // per document: not copied
    stored.SlowMode = 1;   // per document: not copied
    stored.GammaCurve = 1; // per document: not copied

    ApplyStoredDeviceSettings(AsDevmode(record), reinterpret_cast<const BYTE*>(&stored),
                              sizeof stored);
    const PrivateDevmode p = PrivateOf(AsDevmode(record));
    EXPECT_EQ(p.ModelFlags, 0x17);
    EXPECT_EQ(p.FeedFlags, 1);
    EXPECT_EQ(p.EncodeOnly, 1u);
    EXPECT_EQ(p.HeadPositionAdjust, 60);
    EXPECT_EQ(p.ImageStartAdjust, 40);
    EXPECT_EQ(p.ImageEndAdjust, 45);
    EXPECT_EQ(p.KkkOn, 1u);
    EXPECT_EQ(p.KkkLevel, 4u);
    EXPECT_EQ(p.MagVerify, 1u);
    EXPECT_STREQ(p.MacroStart, "<<");
    EXPECT_EQ(p.SideFlags, 0);
    EXPECT_EQ(p.SlowMode, 0u);
    EXPECT_EQ(p.GammaCurve, 3);
}

TEST(StoredDeviceSettings, WrongSignatureChangesNothing) {
    auto record = DefaultDevmode(u"p");
    auto before = record;
    PrivateDevmode stored = PrivateOf(AsDevmode(record));
    // Turns the signature into UM21. ModelFlags is also changed, because otherwise a block copied
    // by mistake would equal the record and go unnoticed.
    stored.Signature[3] = '1';
    stored.ModelFlags = 0;
    ApplyStoredDeviceSettings(AsDevmode(record), reinterpret_cast<const BYTE*>(&stored),
                              sizeof stored);
    EXPECT_EQ(record, before);
    ApplyStoredDeviceSettings(AsDevmode(record), nullptr, 0);
    EXPECT_EQ(record, before);
}

// Portrait needs the shorter side as the width and landscape the longer one. Dots and paper
// dimensions are both exchanged: 1016 by 642 becomes 642 by 1016, and 860 by 543 becomes 543 by
// 860. Going back to landscape restores them.
TEST(NormaliseOrientation, SwapsToMatchTheOrientation) {
    auto record = DefaultDevmode(u"p");
    DEVMODEW* dm = AsDevmode(record);
    dm->dmOrientation = 1; // landscape numbers in a portrait record
    NormaliseOrientation(dm);
    EXPECT_EQ(dm->dmPelsWidth, 642u);
    EXPECT_EQ(dm->dmPelsHeight, 1016u);
    EXPECT_EQ(dm->dmPaperWidth, 543);
    EXPECT_EQ(dm->dmPaperLength, 860);
    dm->dmOrientation = 2;
    NormaliseOrientation(dm);
    EXPECT_EQ(dm->dmPelsWidth, 1016u);
    EXPECT_EQ(dm->dmPaperWidth, 860);
    dm->dmOrientation = 5;
    // A width of 1 against a height of 642 would be exchanged in a landscape record. That it stays
    // shows that an orientation other than 1 or 2 leaves the numbers alone.
    dm->dmPelsWidth = 1;
    NormaliseOrientation(dm);
    EXPECT_EQ(dm->dmPelsWidth, 1u);
}

// The two lookups fall back differently: an unknown id gives form 542, an index out of range gives
// 557. The custom id 256 has no entry of its own, so it gives 542 too.
TEST(CardFormat, LookupByIdAndIndex) {
    EXPECT_EQ(CardFormatById(542).LongDots, 986u);
    EXPECT_EQ(CardFormatById(557).LongDots, 1016u);
    EXPECT_EQ(CardFormatById(256).FormId, 542); // unknown ids take row 0
    EXPECT_EQ(CardFormatByIndex(0).FormId, 542);
    EXPECT_EQ(CardFormatByIndex(7).FormId, 557); // out of range takes row 1
    EXPECT_EQ(CardFormatByIndex(-1).FormId, 557);
}

} // namespace

namespace {

TEST(ResinChoice, OnlyYmckSidesKeepResin) {
    struct Row {
        const char* Name;
        // ColourFormat values for the two sides, then the private SideFlags. The back's format
        // matters only when the flags say both sides are printed, which is 1 here.
        BYTE Front, Back, SideFlags;
        DWORD FrontNever, BackNever;
    };
    const Row rows[] = {
        {"ymck-front-keeps-its-choice", kFormatYmck, kFormatYmck, 0, 0, 0},
        {"kr-front-gets-do-not-use", kFormatKr, kFormatYmck, 0, 1, 0},
        {"ymc-front-gets-do-not-use", kFormatYmc, kFormatYmck, 0, 1, 0},
        {"kd-back-ignored-when-one-sided", kFormatYmck, kFormatKd, 0, 0, 0},
        {"kd-back-gets-do-not-use-when-two-sided", kFormatYmck, kFormatKd, 1, 0, 1},
    };
    for (const Row& row : rows) {
        auto bytes = zephra::test::DefaultDevmode();
        DEVMODEW* dm = zephra::test::AsDevmode(bytes);
        PrivateDevmode p = zephra::test::PrivateOf(dm);
        p.ColourFormat[0] = row.Front;
        p.ColourFormat[1] = row.Back;
        p.SideFlags = row.SideFlags;
        // Gives both sides the same single choice, always, so that a correction is visible as a
        // move from ResinAlways to ResinNever.
        for (auto& b : p.BlackOptions) {
            b.ResinNever = 0;
            b.ResinAlways = 1;
            b.ResinTextOnly = 0;
            b.ResinExceptPicture = 0;
        }
        zephra::test::SetPrivate(dm, p);
        KeepResinChoiceConsistent(dm);
        const PrivateDevmode q = zephra::test::PrivateOf(dm);
        EXPECT_EQ(q.BlackOptions[0].ResinNever, row.FrontNever) << row.Name;
        // The choices exclude each other, so setting one must clear the other: a row expecting
        // ResinNever 1 expects 1 - 1 = 0 here, and one expecting 0 expects the original 1.
        EXPECT_EQ(q.BlackOptions[0].ResinAlways, 1 - row.FrontNever) << row.Name;
        EXPECT_EQ(q.BlackOptions[1].ResinNever, row.BackNever) << row.Name;
        EXPECT_EQ(q.BlackOptions[1].ResinAlways, 1 - row.BackNever) << row.Name;
    }
}

} // namespace
