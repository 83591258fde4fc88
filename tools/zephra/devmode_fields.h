// The fields of the 676-byte device mode by name, for showing a record and
// for --set FIELD=VALUE: the public fields by their dm names, the private
// part's by their names, arrays and per-side records indexed
// ("ColourFormat[1]", "BlackOptions[0].ResinNever",
// "OvercoatOptions[1].CoatArea1.Left").
#pragma once

#include "common/devmode.h"

#include <string>
#include <vector>

namespace zephra::tools {

struct DevmodeField {
    std::string Name;
    size_t Offset; // from the record, or from the private part
    size_t Width;  // bytes; for text, the characters of room
    bool Signed;
    bool Private;
    enum Kind { Number, WideText, NarrowText } Type;
};

const std::vector<DevmodeField>& DevmodeFields();

// "name = value" lines of every field of the record.
std::string ShowDevmode(const std::vector<BYTE>& record);
// Applies "FIELD=VALUE" (decimal, 0x hex, or text for the text fields).
// Names match whatever their case; an unknown name gets the nearest names
// in the message.
bool SetDevmodeField(std::vector<BYTE>& record, const std::string& assignment, std::string* error);

// The field of this name, whatever its case, or NULL.
const DevmodeField* FindDevmodeField(const std::string& name);
// The value as shown ("2", "0x00FFFFFF", "\"UM20\""), or "-" when the
// record has no room for the field.
std::string FieldValue(const std::vector<BYTE>& record, const DevmodeField& field);
// The field's value as a number (text fields: 0); 0 when it has no room.
long long FieldNumber(const std::vector<BYTE>& record, const DevmodeField& field);

} // namespace zephra::tools
