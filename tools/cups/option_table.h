// The options a card printer user sets at print time, as the PPD offers
// them and as the filter applies them: one table maps each PPD choice to
// the device mode fields it sets, written as zephra print --set takes them
// ("FIELD=VALUE", devmode_fields.h), so a CUPS job and zephra print with
// the same assignments print the same card.
//
// Every option of our own (Zephra...) starts with the choice "Default",
// which sets nothing: the printer's own setting stands. Duplex is the
// standard PPD option CUPS maps "sides" onto; the page size and the
// magnetic tracks are handled beside the table (the form by the raster's
// size, the tracks as custom string options drawn as "~N" text).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephra::cups {

struct OptionChoice {
    std::string Keyword;           // the PPD choice
    std::string Text;              // what a print dialog shows
    std::vector<std::string> Sets; // device mode assignments, in order
};

struct TableOption {
    std::string Keyword; // the PPD option
    std::string Text;
    std::vector<OptionChoice> Choices;
    // Only offered when the printer has a duplex unit (sides of the back).
    bool BackSide = false;
};

// The choices of the gamma curve option: 0 "None", then the curve list as
// the driver's data file names it (position = GammaCurve).
std::vector<TableOption> OptionTable(const std::vector<std::string>& curveNames);

// The choice of an option by keyword, or NULL.
const OptionChoice* FindChoice(const TableOption& option, const std::string& keyword);

// Magnetic tracks: custom string options ZephraTrack1..3.
constexpr int kTrackCount = 3;
std::string TrackKeyword(int track);
// Longest data a track holds (characters), for the PPD's parameter range.
int TrackCapacity(int track);

// The data of a track option's value: "Custom.DATA", "{Data=DATA}" or
// "{DATA}" give DATA; "None" and an empty value give nothing.
std::optional<std::string> TrackData(const std::string& value);

} // namespace zephra::cups
