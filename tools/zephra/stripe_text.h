// Magnetic stripe data as a document carries it. The driver takes text in
// two forms as stripe data instead of drawing it: "~" and the track digit,
// or the printer's macro characters around the digit and the data
// ("${1DATA}$" by default). Here the tool tells, by the same test and the
// same printer-wide settings the driver uses, which texts the driver will
// take, so that a text it keeps is not mistaken for a failed drawing; and
// it checks track data against the common ID-card stripe standards (the
// driver writes whatever it is given, so these are warnings).
#pragma once

#include "common/devmode.h"

#include <string>
#include <vector>

namespace zephra::tools {

struct StripeText {
    enum Kind {
        Drawn,   // ordinary text
        Track,   // stripe data for Track
        NoTrack, // taken by the driver, but it names no track 1 to 3: nothing stored
        NoData,  // taken by the driver, but with no data: nothing stored
    } Form = Drawn;
    int TrackNumber = 0;
    std::string Data;
};

// How the driver will take this text with these settings (of its working
// record).
StripeText ClassifyText(const PrivateDevmode& settings, const std::string& text);

// What the stripe standards say of this track's data: characters the track
// cannot hold, data too long for it. One sentence each; none when it fits.
std::vector<std::string> CheckTrackData(int track, const std::string& data);

} // namespace zephra::tools
