/*
 * Turns the JSON text of a job into pages of typed operations, or into one message that names the
 * place of the first fault found. ReadJobFile loads the file and hands its text and folder to
 * ParseJobFile, which walks the pages and calls ReadOperation for each operation; that picks a
 * reader by the "op" key. The readers check as they convert and report through Fail, whose
 * exception ParseJobFile catches, so a caller gets a whole job or none. The place travels down as
 * the text "where", which grows at each level.
 */
#include "tools/zephra/job_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zephra::tools {

namespace {

using json = nlohmann::json;

// Thrown inside the parser only, with the place already in the message.
struct JobError {
    std::string Message;
};

// Never returns, and is marked so, which lets ReadColour and ReadOperation end in a call to it
// without a return value. It may only be called beneath the try block in ParseJobFile, where
// JobError is caught.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw JobError{where + ": " + what};
}

constexpr int32_t kCoordinateLimit = 1 << 20; // far beyond any card, far from overflow

// Reads one number as whole dots. Fractions are accepted and cut towards zero, so 10.7 becomes 10
// and -0.5 becomes 0. Negative values pass; a caller that needs a narrower range checks it
// afterwards, as ReadWidth does.
int32_t Coordinate(const json& v, const std::string& where) {
    if (!v.is_number()) {
        Fail(where, "must be a number");
    }
    const double d = v.get<double>();
    // The range is checked on the double, before the cast, because converting a double that does
    // not fit int32_t is undefined. Both limits are themselves excluded: 1048575 passes and
    // 1048576 does not. Written as a negated test, it would refuse a NaN too.
    if (!(d > -kCoordinateLimit && d < kCoordinateLimit)) {
        Fail(where, "is out of range");
    }
    return static_cast<int32_t>(d);
}

Point ReadPoint(const json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 2) {
        Fail(where, "must be [x, y]");
    }
    return {Coordinate(v[0], where + "[0]"), Coordinate(v[1], where + "[1]")};
}

Area ReadArea(const json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 4) {
        Fail(where, "must be [left, top, right, bottom]");
    }
    // A braced list is evaluated from left to right, so with several bad numbers the message names
    // the first.
    Area a{Coordinate(v[0], where + "[0]"), Coordinate(v[1], where + "[1]"),
           Coordinate(v[2], where + "[2]"), Coordinate(v[3], where + "[3]")};
    // Compares the values after the fractions are cut: [0, 0, 0.9, 5] has a right edge of 0 and is
    // refused as empty.
    if (a.Right <= a.Left || a.Bottom <= a.Top) {
        Fail(where, "must have right > left and bottom > top");
    }
    return a;
}

// Gives 0 to 15 for a hex digit in either case and -1 for any other character; ReadColour relies
// on the negative value to reject the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Tries the names first and then the form "#RRGGBB". Names match in lower case only, while hex
// digits may have either case. Text that fits neither falls through to the Fail at the end.
Colour ReadColour(const json& v, const std::string& where) {
    if (!v.is_string()) {
        Fail(where, "must be a colour such as \"#1E40AF\"");
    }
    const std::string s = v.get<std::string>();
    static const struct {
        const char* Name;
        Colour Value;
    } kNames[] = {{"black", {0, 0, 0}},     {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
                  {"green", {0, 128, 0}},   {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
                  {"cyan", {0, 255, 255}},  {"magenta", {255, 0, 255}}, {"grey", {128, 128, 128}},
                  {"gray", {128, 128, 128}}};
    for (const auto& n : kNames) {
        if (s == n.Name) {
            return n.Value;
        }
    }
    // The length is tested first, so the loop can read s[1] to s[6] without running past the end.
    if (s.size() == 7 && s[0] == '#') {
        int d[6];
        bool ok = true;
        for (int i = 0; i < 6; ++i) {
            d[i] = HexDigit(s[static_cast<size_t>(i) + 1]);
            ok = ok && d[i] >= 0;
        }
        if (ok) {
            // Each pair of digits makes one byte: "#1E40AF" gives 1*16+14 = 30, 4*16+0 = 64 and
            // 10*16+15 = 175.
            return {static_cast<uint8_t>(d[0] * 16 + d[1]), static_cast<uint8_t>(d[2] * 16 + d[3]),
                    static_cast<uint8_t>(d[4] * 16 + d[5])};
        }
    }
    Fail(where, "\"" + s + "\" is not a colour (\"#RRGGBB\" or a name such as \"black\")");
}

std::string ReadString(const json& op, const char* key, const std::string& where,
                       bool required = true) {
    // Has to come before op[key]: op is const, and on a const object nlohmann's operator[] with a
    // missing key is undefined. The other readers call contains first for the same reason.
    if (!op.contains(key)) {
        if (required) {
            Fail(where, std::string("needs \"") + key + "\"");
        }
        return {};
    }
    if (!op[key].is_string()) {
        Fail(where + "." + key, "must be text");
    }
    return op[key].get<std::string>();
}

// Every key of an operation must be one it understands: a misspelt key
// would otherwise be dropped without a word.
void CheckKeys(const json& op, std::initializer_list<const char*> allowed,
               const std::string& where) {
    for (auto it = op.begin(); it != op.end(); ++it) {
        // "op" is accepted here for every operation, so the callers leave it out of their lists.
        bool known = it.key() == "op";
        for (const char* k : allowed) {
            known = known || it.key() == k;
        }
        if (!known) {
            Fail(where, "unknown key \"" + it.key() + "\"");
        }
    }
}

// Only the name is handled here; the image file is not opened, so a missing file passes this step.
// Without "area" or "fit" the members keep the defaults of ImageOp.
Operation ReadImage(const json& op, const std::string& where, const std::filesystem::path& base) {
    CheckKeys(op, {"file", "area", "fit"}, where);
    ImageOp image;
    const std::string file = ReadString(op, "file", where);
    if (file.empty()) {
        Fail(where + ".file", "must name an image file");
    }
    image.File = std::filesystem::path(file);
    // A relative name is taken from the base folder, not from the working directory: with base
    // "jobs", "logo.png" becomes "jobs/logo.png". An absolute name stays as it is.
    if (image.File.is_relative()) {
        image.File = base / image.File;
    }
    if (op.contains("area")) {
        image.Where = ReadArea(op["area"], where + ".area");
    }
    if (op.contains("fit")) {
        const std::string fit = ReadString(op, "fit", where);
        image.HowToFit = ParseFit(fit);
        if (!image.HowToFit) {
            Fail(where + ".fit", "must be \"fit\", \"fill\" or \"cover\"");
        }
    }
    return image;
}

Operation ReadText(const json& op, const std::string& where) {
    CheckKeys(op, {"text", "at", "font", "size", "colour"}, where);
    TextOp text;
    text.Text = ReadString(op, "text", where);
    // The cost of a text grows with its length: a bound keeps a job file
    // from taking the machine's memory.
    if (text.Text.size() > kMaxTextBytes) {
        Fail(where + ".text", "is longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    if (!op.contains("at")) {
        Fail(where, "needs \"at\"");
    }
    text.At = ReadPoint(op["at"], where + ".at");
    if (op.contains("font")) {
        text.Font = ReadString(op, "font", where);
    }
    if (op.contains("size")) {
        // The type test must stand first, since get<double>() throws on a value that is not a
        // number.
        if (!op["size"].is_number() || !(op["size"].get<double>() > 0) ||
            op["size"].get<double>() > 500) {
            Fail(where + ".size", "must be a number of points above 0 and at most 500");
        }
        text.Size = op["size"].get<double>();
    }
    if (op.contains("colour")) {
        text.Ink = ReadColour(op["colour"], where + ".colour");
    }
    return text;
}

int32_t ReadWidth(const json& op, const std::string& where) {
    if (!op.contains("width")) {
        return 1;
    }
    // The fraction is cut before the range is tested, so 1.9 gives a width of 1 and 0.5 becomes 0
    // and is refused.
    const int32_t w = Coordinate(op["width"], where + ".width");
    if (w < 1 || w > 1000) {
        Fail(where + ".width", "must be 1 to 1000 dots");
    }
    return w;
}

// Fills Points by kind: the two ends of a line, the corners of a polygon in the order given, or
// the top left and bottom right of the area for a rectangle or ellipse. Code that uses a ShapeOp
// must look at Shape before it reads Points.
Operation ReadShape(const json& op, ShapeOp::Kind kind, const std::string& where) {
    ShapeOp shape;
    shape.Shape = kind;
    // A line has its own key "colour", black when absent, which is stored as the stroke. It
    // returns early because the fill and stroke rules below do not apply to it.
    if (kind == ShapeOp::Line) {
        CheckKeys(op, {"from", "to", "colour", "width"}, where);
        if (!op.contains("from") || !op.contains("to")) {
            Fail(where, "needs \"from\" and \"to\"");
        }
        shape.Points = {ReadPoint(op["from"], where + ".from"), ReadPoint(op["to"], where + ".to")};
        shape.Stroke =
            op.contains("colour") ? ReadColour(op["colour"], where + ".colour") : Colour{0, 0, 0};
        shape.Width = ReadWidth(op, where);
        return shape;
    }
    if (kind == ShapeOp::Polygon) {
        CheckKeys(op, {"points", "fill", "stroke", "width"}, where);
        if (!op.contains("points") || !op["points"].is_array() || op["points"].size() < 3) {
            Fail(where + ".points", "must be a list of at least three [x, y] points");
        }
        for (size_t i = 0; i < op["points"].size(); ++i) {
            shape.Points.push_back(
                ReadPoint(op["points"][i], where + ".points[" + std::to_string(i) + "]"));
        }
    } else {
        CheckKeys(op, {"area", "fill", "stroke", "width"}, where);
        if (!op.contains("area")) {
            Fail(where, "needs \"area\"");
        }
        const Area a = ReadArea(op["area"], where + ".area");
        shape.Points = {{a.Left, a.Top}, {a.Right, a.Bottom}};
    }
    if (op.contains("fill")) {
        shape.Fill = ReadColour(op["fill"], where + ".fill");
    }
    if (op.contains("stroke")) {
        shape.Stroke = ReadColour(op["stroke"], where + ".stroke");
    }
    // With neither colour the shape would leave no mark, so it is reported instead of being
    // accepted.
    if (!shape.Fill && !shape.Stroke) {
        Fail(where, "needs \"fill\", \"stroke\" or both");
    }
    shape.Width = ReadWidth(op, where);
    return shape;
}

Operation ReadTrack(const json& op, const std::string& where) {
    CheckKeys(op, {"track", "data"}, where);
    TrackOp track;
    // The number must be written as an integer: 2 is accepted, while 2.0 is a floating-point value
    // to the JSON library and is refused.
    if (!op.contains("track") || !op["track"].is_number_integer() || op["track"].get<int>() < 1 ||
        op["track"].get<int>() > 3) {
        Fail(where + ".track", "must be 1, 2 or 3");
    }
    track.Track = op["track"].get<int>();
    track.Data = ReadString(op, "data", where);
    if (track.Data.empty()) {
        Fail(where + ".data", "must not be empty");
    }
    if (track.Data.size() > kMaxTextBytes) {
        Fail(where + ".data", "is longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    // Runs last, on data already known to be non-empty and within the length limit. A comma is no
    // fault here; TrackCommaWarning deals with that separately.
    if (const std::string fault = TrackDataFault(track.Data); !fault.empty()) {
        Fail(where + ".data", fault);
    }
    return track;
}

// An operation added here needs its own reader with a CheckKeys list, and its name in the message
// at the end.
Operation ReadOperation(const json& op, const std::string& where,
                        const std::filesystem::path& base) {
    if (!op.is_object()) {
        Fail(where, "must be an object with \"op\"");
    }
    const std::string kind = ReadString(op, "op", where);
    if (kind == "image") {
        return ReadImage(op, where, base);
    }
    if (kind == "text") {
        return ReadText(op, where);
    }
    if (kind == "rectangle") {
        return ReadShape(op, ShapeOp::Rectangle, where);
    }
    if (kind == "ellipse") {
        return ReadShape(op, ShapeOp::Ellipse, where);
    }
    if (kind == "polygon") {
        return ReadShape(op, ShapeOp::Polygon, where);
    }
    if (kind == "line") {
        return ReadShape(op, ShapeOp::Line, where);
    }
    if (kind == "track") {
        return ReadTrack(op, where);
    }
    Fail(where + ".op", "\"" + kind +
                            "\" is not an operation (image, text, rectangle, ellipse, polygon, "
                            "line, track)");
}

} // namespace

// Returns an empty string when the data can be used, else the end of a sentence to which the
// caller adds the place. Only the first bad byte is reported, counted from 1: a tab as the third
// byte gives "0x09 at byte 3".
std::string TrackDataFault(const std::string& data) {
    for (size_t i = 0; i < data.size(); ++i) {
        // The unsigned type matters: where char is signed, a byte of 0x80 or above would be
        // negative, fall below 0x20 and be refused as a control character.
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            return std::string("holds the control character ") + hex + " at byte " +
                   std::to_string(i + 1) +
                   ", which would end the card's header or the card in the printer's stream";
        }
    }
    return {};
}

// Builds a message and changes nothing; an empty result means there is no comma. For track 2 with
// "12,34,5" it names "12" as the command and "34,5" as the encoded rest, since only the first
// comma divides the text.
std::string TrackCommaWarning(int track, const std::string& data) {
    const size_t comma = data.find(',');
    if (comma == std::string::npos) {
        return {};
    }
    return "track " + std::to_string(track) + ": the text before the first comma (\"" +
           data.substr(0, comma) +
           "\") goes into the card's header as a command, and only the rest (\"" +
           data.substr(comma + 1) + "\") is encoded";
}

std::optional<Fit> ParseFit(const std::string& text) {
    if (text == "fit") {
        return Fit::Fit;
    }
    if (text == "fill") {
        return Fit::Fill;
    }
    if (text == "cover") {
        return Fit::Cover;
    }
    return std::nullopt;
}

std::optional<JobFile> ParseJobFile(const std::string& text, const std::filesystem::path& base,
                                    std::string* error) {
    // With exceptions switched off, bad JSON comes back as a discarded value, so this case is
    // handled apart from the faults caught below.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error != nullptr) {
            *error = "not valid JSON";
        }
        return std::nullopt;
    }
    try {
        if (!doc.is_object() || !doc.contains("pages") || !doc["pages"].is_array()) {
            Fail("job", "needs \"pages\": a list of pages");
        }
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "pages") {
                Fail("job", "unknown key \"" + it.key() + "\"");
            }
        }
        if (doc["pages"].empty()) {
            Fail("job", "has no pages");
        }
        JobFile job;
        for (size_t p = 0; p < doc["pages"].size(); ++p) {
            const std::string where = "page " + std::to_string(p + 1);
            const json& page = doc["pages"][p];
            if (!page.is_object()) {
                Fail(where, "must be an object with \"operations\"");
            }
            for (auto it = page.begin(); it != page.end(); ++it) {
                if (it.key() != "operations") {
                    Fail(where, "unknown key \"" + it.key() + "\"");
                }
            }
            // A page without "operations", or with an empty list, is kept as a page with nothing
            // on it, so the page count matches the file.
            JobPage out;
            if (page.contains("operations")) {
                if (!page["operations"].is_array()) {
                    Fail(where + ".operations", "must be a list");
                }
                for (size_t i = 0; i < page["operations"].size(); ++i) {
                    out.Operations.push_back(
                        ReadOperation(page["operations"][i],
                                      where + ", operation " + std::to_string(i + 1), base));
                }
            }
            job.Pages.push_back(std::move(out));
        }
        return job;
    } catch (const JobError& e) {
        if (error != nullptr) {
            *error = e.Message;
        }
        // Catches what the JSON library itself throws, such as a failed type conversion, so that
        // its exceptions do not reach the caller either.
        return std::nullopt;
    } catch (const json::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

std::optional<JobFile> ReadJobFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = file.string() + ": cannot be read";
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    // The job's own folder becomes the base for its image names. For a bare "job.json" that folder
    // is empty, and the names then refer to the working directory. An empty file ends here as "not
    // valid JSON".
    auto job = ParseJobFile(text.str(), file.parent_path(), &why);
    if (!job && error != nullptr) {
        *error = file.string() + ": " + why;
    }
    return job;
}

} // namespace zephra::tools
