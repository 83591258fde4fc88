// The settings dialogs of the document option tree and the encoder
// settings dialog: their exported procedures, the templates they run on and
// the request records two of them take as their initialisation parameter.
//
// Every procedure is a dialog procedure of the platform: TRUE when it
// handled the message, FALSE for default handling. Each dialog ends with
// EndDialog as listed beside it and edits only the DialogSettings it was
// given (directly or through its request record); its saved state for
// Cancel belongs to the open dialog window, so dialogs of different sheets
// never disturb each other.
#pragma once

#include "ui/settings/dialog_settings.h"
#include "win_kernel.h"
#include "win_types.h"

// Template ids in the module's resources.
constexpr WORD kEncoderTemplate = 104;          // "Encoder settings"
constexpr WORD kOvercoatTemplate = 106;         // "Overcoat"
constexpr WORD kColourCorrectionTemplate = 109; // "Color correction"
constexpr WORD kAdvancedBlackTemplate = 125;    // "Advanced Solid Black options"
constexpr WORD kBlackResinTemplate = 126;       // "Black Resin Options"
constexpr WORD kCustomAreaTemplate = 128;       // "Custom Overcoat Area"
constexpr WORD kAdvancedColoursTemplate = 132;  // "Advanced Color Correction"

// The dialogs' help command: opens the help file's contents. No template
// holds a control with this id; a host or accelerator sends it.
constexpr WORD kHelpCommand = 1059;

// Parameter of the two black resin dialogs: Settings->Settings.BlackOptions
// [Side] is edited. The tree always asks for side 0, the front.
struct BlackResinRequest {
    LONG Side;
    DialogSettings* Settings;
};

// Parameter of the Custom Overcoat Area dialog: the rectangle of AreaCode
// in OvercoatOptions[Side]. The Overcoat dialog builds it with side 0.
struct CustomAreaRequest {
    LONG Side;
    DialogSettings* Settings;
    LONG AreaCode; // 1 CoatArea1, 2 CoatArea2, 17 HoleArea1, 18 HoleArea2
};
constexpr LONG kAreaCoat1 = 1;
constexpr LONG kAreaCoat2 = 2;
constexpr LONG kAreaHole1 = 17;
constexpr LONG kAreaHole2 = 18;

// Template 106 with a DialogSettings: the front side's overcoat, holes,
// secure overcoat, Seramark patch and orientation. Ends with 1 for OK, 2
// for Cancel (which undoes every edit, custom areas included); the caller
// re-initialises its items after OK.
ZEPHRA_EXPORT INT_PTR CALLBACK OverlayDlgProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam);
// Template 128 with a CustomAreaRequest: one rectangle and its preview.
// Ends with 1 for OK, 0 for Cancel (which undoes only its own edits).
ZEPHRA_EXPORT INT_PTR CALLBACK OverlayCustomDlgProc(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam);
// Template 126 with a BlackResinRequest: the black resin choice, composite
// black and dithering. Ends with 1 for OK, 0 for Cancel.
ZEPHRA_EXPORT INT_PTR CALLBACK BlackResinProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam);
// Template 125 with the same BlackResinRequest: secondary analysis, its
// ratio and the neutral colour. Ends with 1 for OK, 0 for Cancel.
ZEPHRA_EXPORT INT_PTR CALLBACK AdvancedBlackPanelBoxProc(HWND hwnd, UINT message, WPARAM wParam,
                                                         LPARAM lParam);
// Template 109 with a DialogSettings: intensity and contrast with a live
// preview. Ends with 1 for OK, 0 for Cancel (which restores the record)
// or for closing (which keeps the changes).
ZEPHRA_EXPORT INT_PTR CALLBACK ColorCorrectionProc(HWND hwnd, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
// Template 132 with a DialogSettings: the colour matching matrix. Ends
// with 1 for OK or closing with valid values, 0 for Cancel.
ZEPHRA_EXPORT INT_PTR CALLBACK AdvancedColorsProc(HWND hwnd, UINT message, WPARAM wParam,
                                                  LPARAM lParam);
// Template 104 with a DialogSettings: the macro markers of the encoding
// text. Ends with 1 for "Close", 0 when the window is closed otherwise;
// the typed markers are stored either way.
ZEPHRA_EXPORT INT_PTR CALLBACK EncoderWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
