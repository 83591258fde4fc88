// The device mode record's defaults, merge and normalisation rules. Both
// modules build this one file; it allocates nothing and takes no locks.

#include "common/devmode.h"

#include <cstring>

namespace {

// Where the bytes of a record live, and how many of them may be touched.
// For the caller's records these are the sizes they declare; the merge's
// temporary copy keeps only the bytes any rule reads.
struct RecordView {
    BYTE* Public;
    DWORD PublicRoom;
    BYTE* Private;
    DWORD PrivateRoom;
};

// The private part begins where the record's own dmSize says the public part ends, not at a fixed
// offset. The record must not be null.
RecordView ViewOf(DEVMODEW* record) {
    BYTE* base = reinterpret_cast<BYTE*>(record);
    return {base, record->dmSize, base + record->dmSize, record->dmDriverExtra};
}

DWORD Min(DWORD a, DWORD b) {
    return a < b ? a : b;
}

// Overlays the source on the destination, each part cut to the shorter of the two declared sizes.
// Bytes the source is too short to supply keep the destination's values. The destination gives the
// declared sizes, while the view says where the bytes go and how many fit.
LONG CopyIntoView(const DEVMODEW* source, DEVMODEW* destination, const RecordView& to) {
    if (DevmodeVersion(source) == 0 || DevmodeVersion(destination) == 0) {
        return -1;
    }
    // These four describe the destination's own layout and are overwritten by the copy of the
    // public part, so they are saved first and put back after it. The version is the one
    // DevmodeVersion derives, so a 220-byte record ends with 0x0401 whatever it held before.
    const WORD driverVersion = destination->dmDriverVersion;
    const WORD size = destination->dmSize;
    const WORD extra = destination->dmDriverExtra;
    const WORD version = DevmodeVersion(destination);
    const BYTE* from = reinterpret_cast<const BYTE*>(source);

    const DWORD publicBytes = Min(source->dmSize, size);
    std::memmove(to.Public, from, Min(publicBytes, to.PublicRoom));
    destination->dmSize = size;
    destination->dmDriverVersion = driverVersion;
    destination->dmDriverExtra = extra;
    destination->dmSpecVersion = version;

    const DWORD privateBytes = Min(source->dmDriverExtra, extra);
    std::memmove(to.Private, from + source->dmSize, Min(privateBytes, to.PrivateRoom));
    // The sum counts the declared sizes, even where the view's room cut the copy short. A source
    // of 188 public bytes and no private ones gives 188 for a 220-byte destination.
    return static_cast<LONG>(publicBytes + privateBytes);
}

void CopyBoundedName(WCHAR* to, const WCHAR* from) {
    // At most 31 characters and a terminator, whatever the source holds.
    int i = 0;
    for (; i < CCHFORMNAME - 1 && from[i] != 0; ++i) {
        to[i] = from[i];
    }
    // Zeros fill the field to its end, so nothing of a longer earlier name stays behind the
    // terminator.
    for (; i < CCHFORMNAME; ++i) {
        to[i] = 0;
    }
}

// Only upper limits are applied. An area wholly past the edge shrinks onto it: with a limit of
// 1026, Left 1100 and Right 1200 both become 1026.
void ClampArea(CardArea& area, LONG limitX) {
    if (area.Left > limitX) {
        area.Left = limitX;
    }
    if (area.Right > limitX) {
        area.Right = limitX;
    }
    if (area.Top > kCardLastRow) {
        area.Top = kCardLastRow;
    }
    if (area.Bottom > kCardLastRow) {
        area.Bottom = kCardLastRow;
    }
}

template <typename T> void Swap(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

} // namespace

// Sides are in tenths of a millimetre, as the paper fields take them: 508 is 50.8 mm or 2 inches,
// which at 298 dpi makes 596 dots. The order of rows matters, because row 0 is the fallback for an
// unknown id and row 1 for a bad index and for the defaults.
const CardFormat kCardFormats[kCardFormatCount] = {
    // FormId, LongSide, ShortSide, LongDots, ShortDots, LongDpi, ShortDpi
    {542, 840, 508, 986, 596, 298, 298},  // "White Border"
    {557, 860, 543, 1016, 642, 300, 300}, // "CR-80 Edge to Edge"
};

// An unknown id gives row 0 with no sign of it, so a caller that must tell the difference asks
// IsCardFormId first.
const CardFormat& CardFormatById(LONG formId) {
    for (const CardFormat& row : kCardFormats) {
        if (row.FormId == formId) {
            return row;
        }
    }
    return kCardFormats[0];
}

const CardFormat& CardFormatByIndex(LONG index) {
    if (index < 0 || index >= kCardFormatCount) {
        index = 1;
    }
    return kCardFormats[index];
}

// NormaliseBlackOptions reads the ResinChoice column: a format with FALSE there has its resin
// settings forced to never.
const ColourFormatFacts kColourFormats[kColourFormatCount] = {
    // Code, DyePanels, Black, ResinChoice
    {kFormatYmc, TRUE, kBlackComposite, FALSE},
    {kFormatYmck, TRUE, kBlackResin, TRUE},
    {kFormatKd, FALSE, kBlackDiffusion, FALSE},
    {kFormatKr, FALSE, kBlackResin, FALSE}, // black converted from the colour page
};

// Returns NULL for a code not in the table, which callers must test before using the row.
const ColourFormatFacts* ColourFormatByCode(BYTE code) {
    for (const ColourFormatFacts& row : kColourFormats) {
        if (row.Code == code) {
            return &row;
        }
    }
    return nullptr;
}

// PrintHeadOf picks a row by position, so the narrow head must stay first. LastColumn counts from
// 0 and is the horizontal limit ClampAreas applies.
const PrintHead kPrintHeads[2] = {
    // ModelFlags, LastColumn
    {0, 985},               // narrow
    {kModelWideHead, 1026}, // wide
};

const PrintHead& PrintHeadOf(BYTE modelFlags) {
    return kPrintHeads[(modelFlags & kModelWideHead) != 0 ? 1 : 0];
}

BOOL IsCardFormId(LONG formId) {
    for (const CardFormat& row : kCardFormats) {
        if (row.FormId == formId) {
            return TRUE;
        }
    }
    return FALSE;
}

// Compares bytes, so the pointer needs no alignment, but four bytes must be readable there;
// ApplyStoredDeviceSettings checks its size before calling.
BOOL HasPrivateSignature(const void* privatePart) {
    return std::memcmp(privatePart, kPrivateSignature, 4) == 0;
}

// The size decides the version for the three known layouts, whatever dmSpecVersion says. Any other
// size that is large enough is taken at its own word. 0 means the record cannot be used, and the
// copy routines refuse it.
WORD DevmodeVersion(const DEVMODEW* record) {
    if (record == nullptr) {
        return 0;
    }
    switch (record->dmSize) {
    case 188:
        return 0x0320;
    case 212:
        return 0x0400;
    case 220:
        return 0x0401;
    default:
        if (record->dmSize < kMinimumPublicSize) {
            return 0;
        }
        return record->dmSpecVersion;
    }
}

LONG CopyDevmode(const DEVMODEW* source, DEVMODEW* destination) {
    // CopyIntoView makes the same test, but ViewOf reads the destination before that call starts,
    // so a null destination has to be caught here.
    if (DevmodeVersion(source) == 0 || DevmodeVersion(destination) == 0) {
        return -1;
    }
    return CopyIntoView(source, destination, ViewOf(destination));
}

// The defaults of the private part. Pad bytes and the fields not named are
// zero. SecureOrientation and UiOrientation take the record's orientation
// when the defaults are written.
const PrivateDevmode kPrivateDefaults = {
    .Signature = {'U', 'M', '2', '0'},
    // The wide head and the encoder (0x14), and bits 0, 5 and 6, which are
    // carried and read by nothing.
    .ModelFlags = 0x75,
    .SideFlags = 0, // one side, the front
    .FeedFlags = 0, // from the hopper
    .SlowMode = 0,
    .EncodeOnly = 0,
    .HeadPositionAdjust = kNeutralAdjust,
    .ImageStartAdjust = kNeutralAdjust,
    .ImageEndAdjust = kNeutralAdjust,
    .KkkControl = 1, // the header carries the compression and level commands
    .LblEnable = 0,
    .KkkOn = 0,    // panel lines not compressed
    .KkkLevel = 6, // significant level bits of the dye panels
    .Reserved40 = 2,
    .ColourFormat = {kFormatYmck, kFormatKr},
    .BlackOptions =
        {
            {
                .Dithering = kDitherDispersion,
                .ResinNever = 0,
                .ResinExceptPicture = 1, // the front: resin except in colour pictures
                .CompositeDetect = 1,    // look for composite black in bitmaps
                .CompositeAction = kCompositeToResin,
                .AnalysisRatio = 2,          // pixels
                .NeutralColour = 0x00FFFFFF, // white
            },
            {
                .Dithering = kDitherDispersion,
                .ResinNever = 1, // the back: no resin black
                .ResinExceptPicture = 0,
                .CompositeDetect = 1,
                .CompositeAction = kCompositeToResin,
                .AnalysisRatio = 2,
                .NeutralColour = 0x00FFFFFF,
            },
        },
    .OvercoatOptions =
        {
            {
                .SecureOvercoat = kSecureHolographic,
                .OvercoatArea = kAreaWholeCard, // the front is coated
                .HoleType = kHoleNone,
            },
            {
                .SecureOvercoat = kSecureHolographic,
                .OvercoatArea = kAreaNone, // the back is not
                .HoleType = kHoleNone,
            },
        },
    .BackOrientation = 0, // the back as the front
    .Rotate180 = 0,
    .Rotate180Back = 0,
    .PatchPosition = 0, // no holographic patch
    .PatchHeat = 0,
    .Reserved328 = 1,
    .MacroEnable = 1, // drawn text is examined for encoding macros
    .MagVerify = 0,
    .Coercivity = kCoercivityNone,
    .TrackCharBits = {kTrackCharBitsNone, kTrackCharBitsNone, kTrackCharBitsNone},
    .TrackDensity = {kTrackDensityNone, kTrackDensityNone, kTrackDensityNone},
    // '%', ';', ';' and '?', each suppressed.
    .TrackStartChar = {kTrackCharSuppressed | '%', kTrackCharSuppressed | ';',
                       kTrackCharSuppressed | ';'},
    .TrackEndChar = {kTrackCharSuppressed | '?', kTrackCharSuppressed | '?',
                     kTrackCharSuppressed | '?'},
    .TrackParity = {kParityNone, kParityNone, kParityNone},
    .TrackLrc = {kParityNone, kParityNone, kParityNone},
    .StartPosition = kStartPositionNone,
    .MacroStart = "${",
    .MacroEnd = "}$",
    .ColourFlags = 0,       // no colour matching
    .Intensity = {0, 0, 0}, // not applied
    .Contrast = {0, 0, 0},  // not applied
    .ColourMatrix = {-80, 0, 0, 144, 0, 0, 0, 112, 0},
    .HeadPowerColour = kNeutralAdjust,
    .HeadPowerResin = kNeutralAdjust,
    .HeadPowerOvercoat = kNeutralAdjust,
    .GammaCurve = 3, // the data file's first curve set
};

// The record's dmSize and dmOrientation must be set before this runs: the first places the private
// part, and the second is copied into three of its fields.
void SetPrivateDefaults(DEVMODEW* record) {
    PrivateDevmode p = kPrivateDefaults;
    const BYTE orientation = static_cast<BYTE>(record->dmOrientation & 0xFF);
    p.OvercoatOptions[0].SecureOrientation = orientation;
    p.OvercoatOptions[1].SecureOrientation = orientation;
    p.UiOrientation = orientation;
    // Copied as bytes because the private part may lie at an unaligned offset.
    std::memcpy(PrivatePart(record), &p, sizeof p);
}

// The record needs room for the public and the private part, 676 bytes in all. The private
// defaults come after size and orientation, which they depend on.
void SetDevmodeDefaults(DEVMODEW* record, const WCHAR* printerName) {
    std::memset(record, 0, kPublicDevmodeSize);
    if (printerName != nullptr) {
        // Stops at 31 characters; the terminator is already there from the memset. Without a
        // printer name the field stays empty.
        for (int i = 0; i < CCHDEVICENAME - 1 && printerName[i] != 0; ++i) {
            record->dmDeviceName[i] = printerName[i];
        }
    }
    const CardFormat& row = kCardFormats[1];
    record->dmSpecVersion = kDevmodeSpecVersion;
    record->dmDriverVersion = kDevmodeDriverVersion;
    record->dmSize = kPublicDevmodeSize;
    record->dmDriverExtra = kPrivateDevmodeSize;
    record->dmFields = kDefaultDmFields;
    record->dmOrientation = DMORIENT_LANDSCAPE;
    record->dmPaperSize = row.FormId;
    // The default is landscape, so the long side is the width: 860 by 543, with 1016 by 642 dots.
    record->dmPaperLength = row.ShortSide;
    record->dmPaperWidth = row.LongSide;
    record->dmScale = 100;
    record->dmCopies = 1;
    record->dmDefaultSource = 257;
    // With dmYResolution filled in, dmPrintQuality holds the horizontal resolution, which in
    // landscape is that of the long side.
    record->dmPrintQuality = row.LongDpi;
    record->dmColor = DMCOLOR_COLOR;
    record->dmYResolution = row.ShortDpi;
    record->dmTTOption = DMTT_BITMAP;
    static const WCHAR card[] = u"Card";
    CopyBoundedName(record->dmFormName, card);
    record->dmLogPixels = static_cast<WORD>(row.LongDpi);
    record->dmBitsPerPel = 24;
    record->dmPelsWidth = row.LongDots;
    record->dmPelsHeight = row.ShortDots;
    SetPrivateDefaults(record);
    record->dmDuplex = DMDUP_SIMPLEX;
}

// Takes the form in one of three ways. Id 0 or DMPAPER_USER takes the source's own name and sizes;
// a card id takes the sizes from the table and ignores the source's; any other id leaves the
// destination as it was.
void ApplyFormById(DEVMODEW* destination, const DEVMODEW* source) {
    const SHORT id = source->dmPaperSize;
    if (id == 0 || id == DMPAPER_USER) {
        CopyBoundedName(destination->dmFormName, source->dmFormName);
        destination->dmPaperSize = DMPAPER_USER;
        destination->dmPaperLength = source->dmPaperLength;
        destination->dmPaperWidth = source->dmPaperWidth;
        destination->dmFields |= DM_PAPERSIZE;
        // A pixel size is carried only if the source marks it as set. Otherwise the flag is
        // cleared, so the pixel size left from the previous form no longer counts as given.
        if (source->dmFields & DM_PELSHEIGHT) {
            destination->dmPelsHeight = source->dmPelsHeight;
            destination->dmFields |= DM_PELSHEIGHT;
        } else {
            destination->dmFields &= ~static_cast<DWORD>(DM_PELSHEIGHT);
        }
        if (source->dmFields & DM_PELSWIDTH) {
            destination->dmPelsWidth = source->dmPelsWidth;
            destination->dmFields |= DM_PELSWIDTH;
        } else {
            destination->dmFields &= ~static_cast<DWORD>(DM_PELSWIDTH);
        }
        return;
    }
    if (!IsCardFormId(id)) {
        return;
    }
    const CardFormat& row = CardFormatById(id);
    CopyBoundedName(destination->dmFormName, source->dmFormName);
    destination->dmFields |= DM_PAPERSIZE | DM_FORMNAME | DM_PELSWIDTH | DM_PELSHEIGHT;
    destination->dmPaperSize = id;
    // Written as for landscape; in a merge, ApplyFormGeometry turns the sizes afterwards if the
    // record is portrait.
    destination->dmPaperLength = row.ShortSide;
    destination->dmPaperWidth = row.LongSide;
    destination->dmPelsHeight = row.ShortDots;
    destination->dmPelsWidth = row.LongDots;
}

// Finds the form whose sides equal the given width and length exactly, either way round. 543 wide
// by 860 long is form 557 in portrait, 860 by 543 the same form in landscape, and 859 by 543
// matches nothing and becomes DMPAPER_USER.
void ApplyFormByDimensions(DEVMODEW* destination, const DEVMODEW* source) {
    const SHORT w = source->dmPaperWidth;
    const SHORT l = source->dmPaperLength;
    destination->dmPaperWidth = w;
    destination->dmPaperLength = l;
    destination->dmFields |= DM_PAPERSIZE;
    for (const CardFormat& row : kCardFormats) {
        const bool portrait = row.ShortSide == w && row.LongSide == l;
        const bool landscape = row.LongSide == w && row.ShortSide == l;
        if (!portrait && !landscape) {
            continue;
        }
        destination->dmPaperSize = row.FormId;
        // The orientation is deduced from the sides only if none has been set. MergeDevmode
        // applies a requested orientation first, so that one stands.
        if (!(destination->dmFields & DM_ORIENTATION)) {
            destination->dmOrientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
            destination->dmFields |= DM_ORIENTATION;
        }
        return;
    }
    destination->dmPaperSize = DMPAPER_USER;
}

// Makes the sizes agree with the orientation. A user form keeps its own numbers, and its sides are
// exchanged only when it is landscape and longer than wide. A table form has its sizes and
// resolutions written anew, so running this twice gives the same result.
void ApplyFormGeometry(DEVMODEW* record) {
    if (record->dmPaperSize == DMPAPER_USER) {
        if (record->dmOrientation == DMORIENT_LANDSCAPE &&
            record->dmPaperLength > record->dmPaperWidth) {
            Swap(record->dmPaperLength, record->dmPaperWidth);
        }
        return;
    }
    const CardFormat& row = CardFormatById(record->dmPaperSize);
    if (record->dmOrientation == DMORIENT_LANDSCAPE) {
        record->dmPaperLength = row.ShortSide;
        record->dmPaperWidth = row.LongSide;
        record->dmPelsHeight = row.ShortDots;
        record->dmPelsWidth = row.LongDots;
        record->dmPrintQuality = row.LongDpi;
        record->dmYResolution = row.ShortDpi;
    } else if (record->dmOrientation == DMORIENT_PORTRAIT) {
        // The resolutions change places along with the sides, since dmPrintQuality belongs to the
        // width and dmYResolution to the length.
        record->dmPaperLength = row.LongSide;
        record->dmPaperWidth = row.ShortSide;
        record->dmPelsHeight = row.LongDots;
        record->dmPelsWidth = row.ShortDots;
        record->dmPrintQuality = row.ShortDpi;
        record->dmYResolution = row.LongDpi;
    }
}

// Overlays the source on a temporary copy of the destination, then carries over the supported
// public fields the copy's dmFields marks, checking each value. The private part is taken whole.
// The destination must already have 456 private bytes after its dmSize.
BOOL MergeDevmode(DEVMODEW* destination, const DEVMODEW* source) {
    if (source == nullptr) {
        return TRUE;
    }
    // The temporary copy holds the 220 public bytes any rule reads and the
    // 456 private bytes; a destination whose public part is larger keeps
    // them apart so the copy never needs more than the record's 676 bytes.
    alignas(8) BYTE copy[kFullDevmodeSize];
    const WORD size = destination->dmSize;
    const BYTE* from = reinterpret_cast<const BYTE*>(destination);
    RecordView view;
    // For a public part of 188 bytes the copy takes 188 + 456 = 644 bytes, and the private part
    // keeps its offset.
    if (size <= kPublicDevmodeSize) {
        std::memcpy(copy, from, size + kPrivateDevmodeSize);
        view = {copy, size, copy + size, kPrivateDevmodeSize};
    } else {
        std::memcpy(copy, from, kPublicDevmodeSize);
        std::memcpy(copy + kPublicDevmodeSize, from + size, kPrivateDevmodeSize);
        // dmSize in the copy still gives the larger size, so the private part is no longer where
        // that field says; only the view knows its place.
        view = {copy, kPublicDevmodeSize, copy + kPublicDevmodeSize, kPrivateDevmodeSize};
    }
    DEVMODEW* t = reinterpret_cast<DEVMODEW*>(copy);
    // The destination has not been written yet, so a refused record leaves it unchanged.
    if (CopyIntoView(source, t, view) <= 0) {
        return FALSE;
    }

    // Orientation goes first: ApplyFormByDimensions looks at its flag and ApplyFormGeometry and
    // SetPrivateDefaults at its value. Anything but the two known values becomes landscape.
    if (t->dmFields & DM_ORIENTATION) {
        destination->dmFields |= DM_ORIENTATION;
        const SHORT o = t->dmOrientation;
        destination->dmOrientation = (o == DMORIENT_PORTRAIT || o == DMORIENT_LANDSCAPE)
                                         ? o
                                         : static_cast<SHORT>(DMORIENT_LANDSCAPE);
    }
    // A form id outranks dimensions. If either dimension is marked, both are taken from the copy.
    if (t->dmFields & DM_PAPERSIZE) {
        ApplyFormById(destination, t);
    } else if (t->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
        ApplyFormByDimensions(destination, t);
    }
    if (t->dmFields & DM_COPIES) {
        destination->dmFields |= DM_COPIES;
        const SHORT c = t->dmCopies;
        // A count outside 1 to kMaxCopies, 0 for instance, becomes a single copy.
        destination->dmCopies = (c >= 1 && c <= kMaxCopies) ? c : static_cast<SHORT>(1);
    }
    if (t->dmFields & DM_DUPLEX) {
        destination->dmFields |= DM_DUPLEX;
        const SHORT d = t->dmDuplex;
        // Only horizontal duplex is kept; DMDUP_VERTICAL is turned into simplex.
        destination->dmDuplex =
            (d == DMDUP_SIMPLEX || d == DMDUP_HORIZONTAL) ? d : static_cast<SHORT>(DMDUP_SIMPLEX);
    }
    ApplyFormGeometry(destination);
    // If the source brought no private bytes, the view still holds the destination's own, which
    // are written back unchanged. The defaults are used only when the overlaid part lacks the
    // signature.
    if (HasPrivateSignature(view.Private)) {
        std::memcpy(PrivatePart(destination), view.Private, kPrivateDevmodeSize);
    } else {
        SetPrivateDefaults(destination);
    }
    // Both steps read ModelFlags, so they must follow the copy of the private part.
    ClampAreas(destination);
    SyncDuplex(destination);
    return TRUE;
}

// Exchanges width and height where they contradict the orientation, so 1016 by 642 in portrait
// becomes 642 by 1016. Unlike ApplyFormGeometry it keeps the record's numbers, never consults the
// form table and leaves the resolutions alone.
void NormaliseOrientation(DEVMODEW* record) {
    if (record->dmOrientation == DMORIENT_PORTRAIT) {
        if (record->dmPelsWidth > record->dmPelsHeight) {
            Swap(record->dmPelsWidth, record->dmPelsHeight);
        }
        if (record->dmPaperWidth > record->dmPaperLength) {
            Swap(record->dmPaperWidth, record->dmPaperLength);
        }
    } else if (record->dmOrientation == DMORIENT_LANDSCAPE) {
        if (record->dmPelsHeight > record->dmPelsWidth) {
            Swap(record->dmPelsWidth, record->dmPelsHeight);
        }
        if (record->dmPaperLength > record->dmPaperWidth) {
            Swap(record->dmPaperWidth, record->dmPaperLength);
        }
    }
}

void ClampAreas(DEVMODEW* record) {
    PrivateDevmode* p = PrivatePart(record);
    // The limit depends on the record's own head: column 985 for the narrow one, 1026 for the wide
    // one.
    const LONG limitX = PrintHeadOf(p->ModelFlags).LastColumn;
    for (int side = 0; side < 2; ++side) {
        // Work on an aligned copy: the private part may sit at any offset.
        ::OvercoatOptions o;
        std::memcpy(&o, &p->OvercoatOptions[side], sizeof o);
        ClampArea(o.CoatArea1, limitX);
        ClampArea(o.CoatArea2, limitX);
        ClampArea(o.HoleArea1, limitX);
        ClampArea(o.HoleArea2, limitX);
        std::memcpy(&p->OvercoatOptions[side], &o, sizeof o);
    }
}

// Brings dmDuplex and the private SideFlags into agreement, but only when the record marks its
// duplex field as set. A printer without the duplex unit is forced to simplex and the front side.
void SyncDuplex(DEVMODEW* record) {
    if (!(record->dmFields & DM_DUPLEX)) {
        return;
    }
    PrivateDevmode* p = PrivatePart(record);
    if (!(p->ModelFlags & kModelDuplexUnit)) {
        record->dmDuplex = DMDUP_SIMPLEX;
        p->SideFlags = 0;
    } else if (record->dmDuplex != DMDUP_SIMPLEX) {
        if (!(p->SideFlags & kSideBoth)) {
            // Duplex needs both sides, so the back-only bit gives way to the both-sides bit; the
            // other bits are kept.
            p->SideFlags = static_cast<BYTE>((p->SideFlags & ~kSideBackOnly) | kSideBoth);
        }
    } else if (p->SideFlags & kSideBoth) {
        p->SideFlags = 0;
    }
}

// Copies a chosen set of fields from a stored private part into the record and leaves the others
// as they are. A value that is missing, under 4 bytes or without the signature changes nothing.
void ApplyStoredDeviceSettings(DEVMODEW* record, const BYTE* stored, DWORD size) {
    if (stored == nullptr || size < 4 || !HasPrivateSignature(stored)) {
        return;
    }
    // A value shorter than the private part reads as zero beyond its end,
    // as the fixed buffer it is read into would.
    BYTE value[kPrivateDevmodeSize] = {};
    // Bytes past 456 are ignored. A value holding just the signature passes the test above and
    // sets every field copied below to zero.
    std::memcpy(value, stored, size < kPrivateDevmodeSize ? size : kPrivateDevmodeSize);
    BYTE* to = reinterpret_cast<BYTE*>(PrivatePart(record));
    auto copy = [&](DWORD offset, DWORD bytes) { std::memcpy(to + offset, value + offset, bytes); };
    copy(offsetof(PrivateDevmode, FeedFlags), 1);
    copy(offsetof(PrivateDevmode, EncodeOnly), 4);
    // ClampAreas and SyncDuplex work from ModelFlags, so their results hold only for the flags
    // they were run with.
    copy(offsetof(PrivateDevmode, ModelFlags), 1);
    copy(offsetof(PrivateDevmode, ImageStartAdjust), 1);
    copy(offsetof(PrivateDevmode, ImageEndAdjust), 1);
    copy(offsetof(PrivateDevmode, HeadPositionAdjust), 1);
    copy(offsetof(PrivateDevmode, Reserved20), 20);
    copy(offsetof(PrivateDevmode, Reserved328), 72);
}

void NormaliseBlackOptions(PrivateDevmode* p) {
    // The second entry is looked at only when both sides are printed.
    const int sides = (p->SideFlags & kSideBoth) ? 2 : 1;
    for (int side = 0; side < sides; ++side) {
        const ColourFormatFacts* format = ColourFormatByCode(p->ColourFormat[side]);
        // A format with a resin choice keeps its settings, and so does a side whose code is
        // unknown.
        if (format == nullptr || format->ResinChoice) {
            continue;
        }
        ::BlackOptions b;
        std::memcpy(&b, &p->BlackOptions[side], sizeof b);
        // The four switches are set together so that "never" is the only one left on; a remaining
        // second switch would contradict it.
        b.ResinNever = 1;
        b.ResinAlways = 0;
        b.ResinTextOnly = 0;
        b.ResinExceptPicture = 0;
        std::memcpy(&p->BlackOptions[side], &b, sizeof b);
    }
}

void KeepResinChoiceConsistent(DEVMODEW* record) {
    NormaliseBlackOptions(PrivatePart(record));
}
