/*
 * Sorts a document's text into drawn text or stripe data, and holds stripe data against per-track
 * limits. ClassifyText finds the digit and the data behind it, and Taken turns these into the
 * result. Its TrackNumber and Data can then go to CheckTrackData, which only reports and changes
 * nothing.
 */
#include "tools/zephra/stripe_text.h"

#include <cstring>

namespace zephra::tools {

namespace {

// The field may fill its whole room without a closing zero, so the length is bounded by room.
std::string Terminated(const char* field, size_t room) {
    return std::string(field, strnlen(field, room));
}

StripeText Taken(char digit, const std::string& data) {
    StripeText t;
    if (digit < '1' || digit > '3') {
        t.Form = StripeText::NoTrack;
    } else if (data.empty()) {
        t.Form = StripeText::NoData;
    } else {
        t.Form = StripeText::Track;
    }
    // Zero stands for no valid track; '2' gives 2. The data is kept in every form.
    t.TrackNumber = digit >= '1' && digit <= '3' ? digit - '0' : 0;
    t.Data = data;
    return t;
}

// The stripe standards for ID cards: track 1 holds 79 characters of the
// 6-bit alphabet (space to underscore: capitals, digits and punctuation),
// tracks 2 and 3 hold 40 and 107 characters of the 4-bit one (digits and
// ":;<=>?").
struct TrackRule {
    size_t Length;
    char First, Last;
    const char* Alphabet;
};
// Indexed by track number less one; First and Last are both inclusive.
constexpr TrackRule kTracks[3] = {
    {79, ' ', '_', "capital letters, digits, space and punctuation"},
    {40, '0', '?', "digits and : ; < = > ?"},
    {107, '0', '?', "digits and : ; < = > ?"},
};

std::string Shown(char c) {
    // A plain char may be signed; unsigned, a byte such as 0xE9 fails the printable test and is
    // shown as "0xE9".
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
        return std::string("'") + c + "'";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", u);
    return hex;
}

} // namespace

StripeText ClassifyText(const PrivateDevmode& settings, const std::string& text) {
    const bool encoder = (settings.ModelFlags & kModelEncoder) != 0;
    if (settings.MacroEnable == 0 || !encoder) {
        return {};
    }
    const std::string start = Terminated(settings.MacroStart, sizeof settings.MacroStart);
    const std::string end = Terminated(settings.MacroEnd, sizeof settings.MacroEnd);
    if (text.compare(0, start.size(), start) == 0) {
        // At least one character must remain between the marks, which also keeps the resize below
        // from going under zero. With "${" and "}$", the text "${}$" has 4 characters and is
        // drawn.
        if (text.size() <= start.size() + end.size()) {
            return {};
        }
        std::string rest = text.substr(start.size());
        // The end mark is optional: "${1DATA}$" and "${1DATA" both give track 1 with "DATA".
        if (text.size() >= end.size() &&
            text.compare(text.size() - end.size(), end.size(), end) == 0) {
            rest.resize(rest.size() - end.size());
        }
        return Taken(rest.empty() ? '\0' : rest[0], rest.empty() ? "" : rest.substr(1));
    }
    if (text.size() >= 2 && text[0] == '~' && text[1] >= '1' && text[1] <= '3') {
        return Taken(text[1], text.substr(2));
    }
    return {};
}

std::vector<std::string> CheckTrackData(int track, const std::string& data) {
    std::vector<std::string> out;
    // Track 0, as ClassifyText gives for no track, yields no warnings and never reaches the table.
    if (track < 1 || track > 3) {
        return out;
    }
    const TrackRule& rule = kTracks[track - 1];
    const std::string name = "track " + std::to_string(track);
    if (data.size() > rule.Length) {
        out.push_back(name + " holds at most " + std::to_string(rule.Length) + " characters; " +
                      "this data has " + std::to_string(data.size()));
    }
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] < rule.First || data[i] > rule.Last) {
            out.push_back(name + " holds only " + rule.Alphabet + "; character " +
                          std::to_string(i + 1) + " is " + Shown(data[i]) +
                          (data[i] >= 'a' && data[i] <= 'z' && track == 1
                               ? " (lowercase: write it in capitals)"
                               : ""));
            // Only the first bad character is reported, counted from 1: "ABc" on track 1 names
            // character 3.
            break;
        }
    }
    return out;
}

} // namespace zephra::tools
