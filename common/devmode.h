// The job settings record shared by both modules: the public device mode
// followed, at record + dmSize, by the driver's 456-byte private part. This
// file owns the byte layout, the card form table, the defaults and the merge
// and normalisation rules; every other file refers to fields by name.
//
// The private part may sit at any byte offset (dmSize is the caller's), so
// the record is declared packed and must be reached through PrivatePart().
#pragma once

#include "win_gdi.h"
#include "win_types.h"

#pragma pack(push, 1)

// Left, Top, Right, Bottom of an area in dots of the card image.
struct CardArea {
    LONG Left;
    LONG Top;
    LONG Right;
    LONG Bottom;
};
static_assert(sizeof(CardArea) == 16);

// How black is produced on a YMCK side.
struct BlackOptions {
    BYTE Dithering; // 1 dispersion (error diffusion), 3 line art
    BYTE Pad1[3];
    DWORD ResinNever;         // "Do Not Use"
    DWORD ResinAlways;        // "Use Always"
    DWORD ResinTextOnly;      // "Text Only"
    DWORD ResinExceptPicture; // "Except in Color Picture"
    DWORD CompositeDetect;    // find composite black in bitmaps
    BYTE CompositeAction;     // 1 leave composite black, 2 replace it with resin
    BYTE Pad25[3];
    DWORD SecondaryAnalysis;
    DWORD AnalysisRatio; // pixels, 1..20
    DWORD NeutralColour; // 0x00BBGGRR
};
static_assert(sizeof(BlackOptions) == 40);

// Overcoat, holes and secure overcoat of one side.
struct OvercoatOptions {
    BYTE SecureOvercoat; // 0 none, 1 holographic, 2 secure
    BYTE Pad1[3];
    DWORD SecureRotate180;
    DWORD OvercoatArea; // 1 whole card, 2 none, 3 area 1, 4 area 2, 5 both
    CardArea CoatArea1;
    CardArea CoatArea2;
    BYTE HoleType; // 2 none, 3..5 hole areas, 6/7 chip, 8/9 stripe
    BYTE Pad45[3];
    CardArea HoleArea1;
    CardArea HoleArea2;
    BYTE SecureOrientation; // 1 portrait, 2 landscape
    BYTE Pad81[3];
};
static_assert(sizeof(OvercoatOptions) == 84);

struct PrivateDevmode {
    char Signature[4]; // "UM20"
    BYTE ModelFlags;
    BYTE SideFlags;
    BYTE FeedFlags;
    BYTE Pad7;
    DWORD SlowMode;
    DWORD EncodeOnly;
    BYTE HeadPositionAdjust;
    BYTE ImageStartAdjust;
    BYTE ImageEndAdjust;
    BYTE Pad19;
    DWORD Reserved20;
    DWORD KkkControl;
    DWORD LblEnable;
    DWORD KkkOn;
    DWORD KkkLevel;
    DWORD Reserved40;
    DWORD Reserved44[3];
    BYTE ColourFormat[2];
    BYTE Pad58[2];
    ::BlackOptions BlackOptions[2];
    ::OvercoatOptions OvercoatOptions[2];
    BYTE UiOrientation;
    BYTE BackOrientation;
    BYTE Pad310[2];
    DWORD Rotate180;
    DWORD Rotate180Back;
    BYTE PatchPosition;
    BYTE Pad321[3];
    DWORD PatchHeat;
    DWORD Reserved328;
    DWORD MacroEnable;
    DWORD MagVerify;
    BYTE Coercivity;
    BYTE TrackCharBits[3];
    BYTE TrackDensity[3];
    BYTE Pad347;
    DWORD TrackStartChar[3];
    DWORD TrackEndChar[3];
    BYTE TrackParity[3];
    BYTE TrackLrc[3];
    BYTE StartPosition;
    char MacroStart[10];
    char MacroEnd[10];
    BYTE Pad399;
    BYTE ColourFlags;
    BYTE Pad401;
    SHORT Intensity[3];
    SHORT Contrast[3];
    BYTE Pad414[2];
    LONG ColourMatrix[9];
    BYTE HeadPowerColour;
    BYTE HeadPowerResin;
    BYTE HeadPowerOvercoat;
    BYTE GammaCurve;
};

#pragma pack(pop)

static_assert(sizeof(PrivateDevmode) == 456);
static_assert(offsetof(PrivateDevmode, ModelFlags) == 4);
static_assert(offsetof(PrivateDevmode, SideFlags) == 5);
static_assert(offsetof(PrivateDevmode, FeedFlags) == 6);
static_assert(offsetof(PrivateDevmode, SlowMode) == 8);
static_assert(offsetof(PrivateDevmode, EncodeOnly) == 12);
static_assert(offsetof(PrivateDevmode, HeadPositionAdjust) == 16);
static_assert(offsetof(PrivateDevmode, ImageStartAdjust) == 17);
static_assert(offsetof(PrivateDevmode, ImageEndAdjust) == 18);
static_assert(offsetof(PrivateDevmode, Reserved20) == 20);
static_assert(offsetof(PrivateDevmode, KkkControl) == 24);
static_assert(offsetof(PrivateDevmode, LblEnable) == 28);
static_assert(offsetof(PrivateDevmode, KkkOn) == 32);
static_assert(offsetof(PrivateDevmode, KkkLevel) == 36);
static_assert(offsetof(PrivateDevmode, Reserved40) == 40);
static_assert(offsetof(PrivateDevmode, Reserved44) == 44);
static_assert(offsetof(PrivateDevmode, ColourFormat) == 56);
static_assert(offsetof(PrivateDevmode, BlackOptions) == 60);
static_assert(offsetof(PrivateDevmode, OvercoatOptions) == 140);
static_assert(offsetof(PrivateDevmode, UiOrientation) == 308);
static_assert(offsetof(PrivateDevmode, BackOrientation) == 309);
static_assert(offsetof(PrivateDevmode, Rotate180) == 312);
static_assert(offsetof(PrivateDevmode, Rotate180Back) == 316);
static_assert(offsetof(PrivateDevmode, PatchPosition) == 320);
static_assert(offsetof(PrivateDevmode, PatchHeat) == 324);
static_assert(offsetof(PrivateDevmode, Reserved328) == 328);
static_assert(offsetof(PrivateDevmode, MacroEnable) == 332);
static_assert(offsetof(PrivateDevmode, MagVerify) == 336);
static_assert(offsetof(PrivateDevmode, Coercivity) == 340);
static_assert(offsetof(PrivateDevmode, TrackCharBits) == 341);
static_assert(offsetof(PrivateDevmode, TrackDensity) == 344);
static_assert(offsetof(PrivateDevmode, TrackStartChar) == 348);
static_assert(offsetof(PrivateDevmode, TrackEndChar) == 360);
static_assert(offsetof(PrivateDevmode, TrackParity) == 372);
static_assert(offsetof(PrivateDevmode, TrackLrc) == 375);
static_assert(offsetof(PrivateDevmode, StartPosition) == 378);
static_assert(offsetof(PrivateDevmode, MacroStart) == 379);
static_assert(offsetof(PrivateDevmode, MacroEnd) == 389);
static_assert(offsetof(PrivateDevmode, ColourFlags) == 400);
static_assert(offsetof(PrivateDevmode, Intensity) == 402);
static_assert(offsetof(PrivateDevmode, Contrast) == 408);
static_assert(offsetof(PrivateDevmode, ColourMatrix) == 416);
static_assert(offsetof(PrivateDevmode, HeadPowerColour) == 452);
static_assert(offsetof(PrivateDevmode, HeadPowerResin) == 453);
static_assert(offsetof(PrivateDevmode, HeadPowerOvercoat) == 454);
static_assert(offsetof(PrivateDevmode, GammaCurve) == 455);
static_assert(offsetof(BlackOptions, CompositeDetect) == 20);
static_assert(offsetof(BlackOptions, CompositeAction) == 24);
static_assert(offsetof(BlackOptions, NeutralColour) == 36);
static_assert(offsetof(OvercoatOptions, CoatArea1) == 12);
static_assert(offsetof(OvercoatOptions, CoatArea2) == 28);
static_assert(offsetof(OvercoatOptions, HoleType) == 44);
static_assert(offsetof(OvercoatOptions, HoleArea1) == 48);
static_assert(offsetof(OvercoatOptions, HoleArea2) == 64);
static_assert(offsetof(OvercoatOptions, SecureOrientation) == 80);

// Sizes of the driver's own record.
constexpr WORD kPublicDevmodeSize = 220;
constexpr WORD kPrivateDevmodeSize = 456;
constexpr DWORD kFullDevmodeSize = kPublicDevmodeSize + kPrivateDevmodeSize; // 676
constexpr WORD kDevmodeSpecVersion = 0x0401;
constexpr WORD kDevmodeDriverVersion = 0x0100;
constexpr DWORD kDefaultDmFields = 0x001FFD13;
inline constexpr char kPrivateSignature[4] = {'U', 'M', '2', '0'};

// A record shorter than this cannot hold its own dmFields, so cannot say
// where its private part lies without overlapping the header it is read
// from.
constexpr WORD kMinimumPublicSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
// The most copies a job may ask for; more are taken as this many.
constexpr int kMaxCopies = 9999;

// ModelFlags bits.
constexpr BYTE kModelDuplexUnit = 0x02;
constexpr BYTE kModelWideHead = 0x04;
constexpr BYTE kModelEncoder = 0x10;
// SideFlags bits.
constexpr BYTE kSideBoth = 0x01;
constexpr BYTE kSideBackOnly = 0x02;
// FeedFlags bits.
constexpr BYTE kFeedHand = 0x01; // hand feed instead of the hopper
constexpr BYTE kFeedCcc = 0x02;  // ",CCCON"; no sheet sets it
// ColourFlags bits.
constexpr BYTE kColourMatching = 0x02; // apply ColourMatrix

// The values of the private part's coded fields. The enums are unscoped
// with the field's own width, so a field takes and compares them as they
// stand; a value the enum does not name is still possible in a stored
// record, and every reader treats it as its documented "other value".

// ColourFormat[side]: the panels a side is printed with (kColourFormats).
enum ColourFormatCode : BYTE {
    kFormatYmc = 1,  // colour, black made of the three colours
    kFormatYmck = 2, // colour and resin black
    kFormatKd = 3,   // diffusion black only
    kFormatKr = 4,   // resin black only
};

// BlackOptions.Dithering: how a KR side's colour page becomes black.
enum DitheringCode : BYTE {
    kDitherDispersion = 1, // error diffusion
    kDitherOrdered = 2,
    kDitherLineArt = 3,
};

// BlackOptions.CompositeAction.
enum CompositeActionCode : BYTE {
    kCompositeLeave = 1,   // composite black stays in the colour panels
    kCompositeToResin = 2, // composite black is replaced with resin
};

// OvercoatOptions.SecureOvercoat.
enum SecureOvercoatCode : BYTE {
    kSecureNone = 0,
    kSecureHolographic = 1, // ",USFON"
    kSecureOvercoat = 2,    // ",NNNON"
};

// OvercoatOptions.OvercoatArea.
enum OvercoatAreaCode : DWORD {
    kAreaWholeCard = 1,
    kAreaNone = 2, // no overcoat on the side
    kAreaFirst = 3,
    kAreaSecond = 4,
    kAreaBoth = 5,
};

// OvercoatOptions.HoleType: an area left without overcoat. 0, 1 and values
// above 9 mean no hole as well.
enum HoleTypeCode : BYTE {
    kHoleNone = 2,
    kHoleFirst = 3,  // HoleArea1
    kHoleSecond = 4, // HoleArea2
    kHoleBoth = 5,
    kHoleChip = 6,
    kHoleChipLarge = 7,
    kHoleStripe = 8,
    kHoleStripeWide = 9,
};

// Coercivity, one setting for the whole stripe.
enum CoercivityCode : BYTE {
    kCoercivityHigh = 1, // ",COEH"
    kCoercivityLow = 2,  // ",COEL"
    kCoercivityNone = 3, // as any other value: no command
};

// TrackParity[track] and TrackLrc[track]; kParityNone and above write no
// command.
enum ParityCode : BYTE {
    kParityOff = 0,
    kParityEven = 1,
    kParityOdd = 2,
    kParityNone = 3,
};

// The magnetic settings' "no command" values.
constexpr BYTE kTrackCharBitsNone = 8;
constexpr BYTE kTrackDensityNone = 3;
constexpr BYTE kStartPositionNone = 50;
// A TrackStartChar or TrackEndChar with this bit set is not written.
constexpr DWORD kTrackCharSuppressed = 0x100;

// The adjustments and head powers run 0..100; at this value they are
// neutral and no command is written.
constexpr BYTE kNeutralAdjust = 50;

// The last row of the card image, in dots from its top edge: areas are
// clamped to it, and the header sends their y measured up from it.
constexpr LONG kCardLastRow = 641;

// The black a colour format prints.
enum BlackKind : BYTE {
    kBlackComposite, // made of the three colours
    kBlackResin,     // the resin panel
    kBlackDiffusion, // the diffusion black panel
};

// What a side makes for each colour format.
struct ColourFormatFacts {
    BYTE Code;        // ColourFormatCode
    BOOL DyePanels;   // yellow, magenta and cyan panels
    BlackKind Black;  // how black is printed
    BOOL ResinChoice; // the BlackOptions' resin choice applies to the side
};

constexpr int kColourFormatCount = 4;
extern const ColourFormatFacts kColourFormats[kColourFormatCount];
// The row of a code, or NULL for a value no format has (0, 5 and above).
const ColourFormatFacts* ColourFormatByCode(BYTE code);

// The two print heads, told apart by ModelFlags bit 2.
struct PrintHead {
    BYTE ModelFlags; // the bit that selects the head, 0 for the narrow one
    LONG LastColumn; // the right edge areas are clamped to and whole-card
                     // overcoat reaches, in dots from the left edge
};

extern const PrintHead kPrintHeads[2]; // narrow, wide
const PrintHead& PrintHeadOf(BYTE modelFlags);

// One row of the card form table.
struct CardFormat {
    SHORT FormId;    // also the string resource id of the form's display name
    SHORT LongSide;  // 0.1 mm
    SHORT ShortSide; // 0.1 mm
    DWORD LongDots;
    DWORD ShortDots;
    SHORT LongDpi;
    SHORT ShortDpi;
};

constexpr int kCardFormatCount = 2;
extern const CardFormat kCardFormats[kCardFormatCount];

// The row with this form id, or row 0 when none has it.
const CardFormat& CardFormatById(LONG formId);
// Row by index; an index outside the table is taken as row 1.
const CardFormat& CardFormatByIndex(LONG index);
// TRUE when the id is one of the table's rows.
BOOL IsCardFormId(LONG formId);

// The private part of a record, at record + dmSize.
inline PrivateDevmode* PrivatePart(DEVMODEW* record) {
    return reinterpret_cast<PrivateDevmode*>(reinterpret_cast<BYTE*>(record) + record->dmSize);
}
inline const PrivateDevmode* PrivatePart(const DEVMODEW* record) {
    return reinterpret_cast<const PrivateDevmode*>(reinterpret_cast<const BYTE*>(record) +
                                                   record->dmSize);
}
BOOL HasPrivateSignature(const void* privatePart);

WORD DevmodeVersion(const DEVMODEW* record);
LONG CopyDevmode(const DEVMODEW* source, DEVMODEW* destination);
// The private part's defaults; SetPrivateDefaults adds the orientation.
extern const PrivateDevmode kPrivateDefaults;
void SetPrivateDefaults(DEVMODEW* record);
void SetDevmodeDefaults(DEVMODEW* record, const WCHAR* printerName);
BOOL MergeDevmode(DEVMODEW* destination, const DEVMODEW* source);
void ApplyFormById(DEVMODEW* destination, const DEVMODEW* source);
void ApplyFormByDimensions(DEVMODEW* destination, const DEVMODEW* source);
void ApplyFormGeometry(DEVMODEW* record);
void NormaliseOrientation(DEVMODEW* record);
void ClampAreas(DEVMODEW* record);
void SyncDuplex(DEVMODEW* record);
// What the settings dialogs keep true whenever they store document
// settings: resin black is only ever chosen for a YMCK side, so a YMC, KD
// or KR side gets "Do Not Use" (the back side only when both sides print).
void KeepResinChoiceConsistent(DEVMODEW* record);
// The same on a private part: a YMC, KD or KR front (and back, when both
// sides print) gets "Do Not Use" and none of the other three choices.
void NormaliseBlackOptions(PrivateDevmode* p);
// stored: the "Private devmode" value, or NULL when it could not be read;
// size: the bytes that were read into it.
void ApplyStoredDeviceSettings(DEVMODEW* record, const BYTE* stored, DWORD size);
