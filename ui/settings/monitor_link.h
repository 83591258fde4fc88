// The status monitor link, the help location and the message box routine
// that the settings dialogs and option trees share. Each runs on the
// caller's thread and keeps nothing between calls.
#pragma once

#include "win_types.h"
#include "win_user.h"

// What the status monitor application relies on: its window class, the
// registered message and its two values.
constexpr const WCHAR* kMonitorClass = u"Tovalen Monitor Status";
constexpr const WCHAR* kMonitorMessage = u"Tovalen_Q7_Monitor_Message";
constexpr WPARAM kMonitorShow = 1;
constexpr WPARAM kMonitorHide = 0;

// The help file's name after the Windows directory, and the room the help
// location needs: 256 characters of directory and the name.
constexpr const WCHAR* kHelpFileName = u"\\system32\\spool\\drivers\\w32x86\\2\\tovaq7.HLP";
constexpr DWORD kHelpPathChars = 256 + 64;

// The status monitor's window for the printer: a top-level window of
// kMonitorClass titled exactly with the printer's "Port" value; NULL when
// there is none (or the port cannot be read, or memory is short).
ZEPHRA_EXPORT HWND FindStatusMonitor(const WCHAR* printerName);

// Asks the printer's status monitor to show (kMonitorShow) or hide its
// window; the post's result, 0 when there is no monitor or no message.
ZEPHRA_EXPORT BOOL NotifyStatusMonitor(const WCHAR* printerName, WPARAM show);

// The help file's full path into path (kHelpPathChars characters); FALSE
// when the Windows directory is unknown.
ZEPHRA_EXPORT BOOL GetHelpFilePath(WCHAR* path);

// The dialogs' answer to the help command: the help file's contents,
// shown over the dialog's parent.
void OpenHelpContents(HWND dialog);

// Loads both strings of the module (at most 255 characters each, as 8-bit
// text) and shows them in a message box with an OK button and the icon.
ZEPHRA_EXPORT int ShowModuleMessage(HINSTANCE instance, HWND owner, UINT textId, UINT captionId,
                                    UINT icon);
