// Job files: a card document described as JSON, one entry per page (card
// side), each a list of drawing operations in device dots. docs/job-file.md
// describes every operation and key for users.
//
//   {"pages": [
//     {"operations": [
//       {"op": "image", "file": "front.png", "area": [0, 0, 1016, 642], "fit": "cover"},
//       {"op": "text", "text": "Ada", "at": [380, 200], "font": "DejaVu Sans",
//        "size": 14, "colour": "#142870"},
//       {"op": "rectangle", "area": [10, 10, 200, 80], "fill": "#F08C1E",
//        "stroke": "black", "width": 3},
//       {"op": "ellipse", "area": [...], ...},
//       {"op": "polygon", "points": [[0, 0], [50, 0], [25, 40]], "fill": "..."},
//       {"op": "line", "from": [0, 0], "to": [100, 0], "colour": "...", "width": 2},
//       {"op": "track", "track": 1, "data": "DATA"}]}]}
//
// Areas are [left, top, right, bottom), points [x, y]; text "at" is the
// top-left corner of the text; sizes are points (1/72 inch); colours are
// "#RRGGBB" or one of a few names. A relative image file is found next to
// the job file. Anything not understood is an error that names the page,
// the operation and the key, so that a job is never printed half-read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephra::tools {

struct Colour {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const Colour&) const = default;
};

struct Point {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const Point&) const = default;
};

struct Area {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const Area&) const = default;
};

// How an image that is not the page's size is placed in its area.
enum class Fit {
    Fit,   // scaled to lie wholly inside, keeping its proportions
    Fill,  // stretched to the area
    Cover, // scaled to cover the area, keeping its proportions; the rest is cut
};
std::optional<Fit> ParseFit(const std::string& text);

struct ImageOp {
    std::filesystem::path File;
    std::optional<Area> Where; // the whole page when absent
    std::optional<Fit> HowToFit;
};
struct TextOp {
    std::string Text;
    Point At;
    std::string Font = "DejaVu Sans";
    double Size = 10; // points
    Colour Ink;
};
struct ShapeOp {
    enum Kind { Rectangle, Ellipse, Polygon, Line } Shape = Rectangle;
    std::vector<Point> Points; // two corners, or the polygon, or the line's ends
    std::optional<Colour> Fill;
    std::optional<Colour> Stroke;
    int32_t Width = 1; // of the stroke, dots
};
struct TrackOp {
    int Track = 1; // 1..3
    std::string Data;
};
using Operation = std::variant<ImageOp, TextOp, ShapeOp, TrackOp>;

struct JobPage {
    std::vector<Operation> Operations;
};
struct JobFile {
    std::vector<JobPage> Pages;
};

// What makes stripe data unfit for the stream, or empty when it is fit: a
// control character would end the header (0x1C) or the card (0x03) early.
std::string TrackDataFault(const std::string& data);
// The warning for data with a comma, or empty: the driver sends the text
// before the first comma into the header as a command of its own and
// encodes only the rest.
std::string TrackCommaWarning(int track, const std::string& data);

// The longest text of one text operation or stripe, in bytes: far more
// than a card's width holds at any legible size.
inline constexpr size_t kMaxTextBytes = 4096;

// Reads a job file; nullopt and *error naming what is wrong.
std::optional<JobFile> ReadJobFile(const std::filesystem::path& file, std::string* error);
// The same from text; relative image files are taken from base.
std::optional<JobFile> ParseJobFile(const std::string& text, const std::filesystem::path& base,
                                    std::string* error);

} // namespace zephra::tools
