// What each device mode field means and which values it takes, for
// `settings --list` and for the tool's messages. The guide is keyed by the
// field's name with its indices taken out ("ColourFormat[]",
// "BlackOptions[].ResinNever"), so one entry covers a field of both sides
// or of all three tracks; the fields themselves are the one list that --set
// accepts (devmode_fields.h), and every one of them has an entry.
#pragma once

#include "tools/zephra/devmode_fields.h"

#include <string>
#include <vector>

namespace zephra::tools {

struct FieldGuide {
    const char* Key;     // the field name without its indices
    const char* Meaning; // what the field does
    const char* Values;  // the values the driver acts on, and what others do
    bool PrinterWide;    // one of the printer's settings, laid over every record
};

// The guide entry of a field, or NULL (a test keeps every field covered).
const FieldGuide* GuideFor(const DevmodeField& field);

// Whether the driver reads the field at all.
bool DriverReads(const FieldGuide& guide);

// The name with its indices taken out: "BlackOptions[1].ResinNever" gives
// "BlackOptions[].ResinNever".
std::string GuideKey(const std::string& name);

// Every field with its default (from the given record), meaning and values.
std::string ListFields(const std::vector<BYTE>& defaults);

} // namespace zephra::tools
