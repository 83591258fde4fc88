// Job files: what a page may hold, and that anything not understood stops
// the job with a message naming the place, before a card is printed.
#include "tools/zephra/job_file.h"

#include <gtest/gtest.h>

namespace zephra::tools {
namespace {

// Feeds JSON text to the job parser and checks either the job it builds or the error it reports.
// ParseJobFile takes the text, the folder that relative file names start from, and a string for
// the error; ReadJobFile takes a path instead. Both give a result that tests false on failure, so
// the tests check it before they look at pages. A page holds its operations in file order, each a
// variant that is opened with the type its "op" calls for. The refusal table covers the error
// side, and the last test reads the example job from disk.
TEST(JobFile, ReadsEveryOperation) {
    const std::string text = R"({"pages": [
        {"operations": [
            {"op": "image", "file": "a.png", "area": [10, 20, 110, 70], "fit": "cover"},
            {"op": "text", "text": "Ada", "at": [5, 6], "font": "DejaVu Serif", "size": 9.5,
             "colour": "#1E40af"},
            {"op": "rectangle", "area": [0, 0, 4, 3], "fill": "white", "stroke": "black",
             "width": 2},
            {"op": "ellipse", "area": [1, 2, 3, 4], "fill": "red"},
            {"op": "polygon", "points": [[0, 0], [9, 0], [4, 7]], "stroke": "blue"},
            {"op": "line", "from": [0, 1], "to": [2, 3]},
            {"op": "track", "track": 3, "data": "123"}]},
        {}]})";
    std::string error;
    auto job = ParseJobFile(text, "/cards", &error);
    ASSERT_TRUE(job) << error;
    ASSERT_EQ(job->Pages.size(), 2u);
    // The second page is written as {}: leaving out "operations" gives an empty page, not an
    // error.
    EXPECT_TRUE(job->Pages[1].Operations.empty());
    const auto& ops = job->Pages[0].Operations;
    // Stops the test on a wrong count, since the lines below index up to ops[6].
    ASSERT_EQ(ops.size(), 7u);

    // std::get throws when the variant holds another type, so each of these calls also checks
    // which kind of operation was built.
    const auto& image = std::get<ImageOp>(ops[0]);
    // The relative name a.png is joined to the folder given to the parser. The test creates no
    // such file, as parsing needs only the name.
    EXPECT_EQ(image.File, std::filesystem::path("/cards/a.png"));
    EXPECT_EQ(image.Where, (Area{10, 20, 110, 70}));
    EXPECT_EQ(image.HowToFit, Fit::Cover);

    const auto& text1 = std::get<TextOp>(ops[1]);
    EXPECT_EQ(text1.Text, "Ada");
    EXPECT_EQ(text1.At, (Point{5, 6}));
    EXPECT_EQ(text1.Font, "DejaVu Serif");
    EXPECT_DOUBLE_EQ(text1.Size, 9.5);
    // The text is "#1E40af": hex digits count in either case, two for each of red, green and blue.
    EXPECT_EQ(text1.Ink, (Colour{0x1E, 0x40, 0xAF}));

    const auto& rect = std::get<ShapeOp>(ops[2]);
    EXPECT_EQ(rect.Shape, ShapeOp::Rectangle);
    // A rectangle is stored as two corners, so the area [0, 0, 4, 3] becomes the points {0, 0} and
    // {4, 3}.
    EXPECT_EQ(rect.Points, (std::vector<Point>{{0, 0}, {4, 3}}));
    EXPECT_EQ(rect.Fill, (Colour{255, 255, 255}));
    EXPECT_EQ(rect.Stroke, (Colour{0, 0, 0}));
    EXPECT_EQ(rect.Width, 2);

    EXPECT_EQ(std::get<ShapeOp>(ops[3]).Shape, ShapeOp::Ellipse);
    // The ellipse gives only a fill. Its stroke stays unset and does not take the black that a
    // line gets by default.
    EXPECT_FALSE(std::get<ShapeOp>(ops[3]).Stroke);
    EXPECT_EQ(std::get<ShapeOp>(ops[4]).Points.size(), 3u);
    const auto& line = std::get<ShapeOp>(ops[5]);
    EXPECT_EQ(line.Shape, ShapeOp::Line);
    EXPECT_EQ(line.Stroke, (Colour{0, 0, 0})); // black unless given
    EXPECT_EQ(line.Width, 1);
    const auto& track = std::get<TrackOp>(ops[6]);
    EXPECT_EQ(track.Track, 3);
    EXPECT_EQ(track.Data, "123");
}

TEST(JobFile, RefusesWhatItDoesNotUnderstand) {
    struct Row {
        const char* Name;
        const char* Text;
        const char* Message; // part of the error
    };
    // Pages and operations are counted from 1 in messages: misspelt_key has its mistake in the
    // first operation of the second page, hence "page 2, operation 1". Other rows sit just outside
    // a rule: "#12345" is one digit short of a colour, [10,0,5,5] has its left edge beyond its
    // right, and 1e300 is valid JSON but no usable coordinate.
    const Row rows[] = {
        {"not_json", "{\"pages\": [", "not valid JSON"},
        {"no_pages", "{}", "needs \"pages\""},
        {"empty_pages", "{\"pages\": []}", "has no pages"},
        {"top_level_key", "{\"pages\": [{}], \"copies\": 2}", "unknown key \"copies\""},
        {"page_key", "{\"pages\": [{\"ops\": []}]}", "page 1: unknown key \"ops\""},
        {"unknown_op", R"({"pages": [{"operations": [{"op": "circle"}]}]})",
         "page 1, operation 1.op: \"circle\""},
        {"op_missing", R"({"pages": [{"operations": [{"text": "A"}]}]})", "needs \"op\""},
        {"misspelt_key",
         R"({"pages": [{}, {"operations": [{"op": "line", "from": [0,0], "to": [1,1], "color": "red"}]}]})",
         "page 2, operation 1: unknown key \"color\""},
        {"text_without_at", R"({"pages": [{"operations": [{"op": "text", "text": "A"}]}]})",
         "needs \"at\""},
        {"bad_colour",
         R"({"pages": [{"operations": [{"op": "text", "text": "A", "at": [0,0], "colour": "#12345"}]}]})",
         "is not a colour"},
        {"bad_size",
         R"({"pages": [{"operations": [{"op": "text", "text": "A", "at": [0,0], "size": 0}]}]})",
         ".size"},
        {"inverted_area",
         R"({"pages": [{"operations": [{"op": "rectangle", "area": [10,0,5,5], "fill": "red"}]}]})",
         "right > left"},
        {"area_not_four",
         R"({"pages": [{"operations": [{"op": "ellipse", "area": [1,2,3], "fill": "red"}]}]})",
         "[left, top, right, bottom]"},
        {"huge_coordinate",
         R"({"pages": [{"operations": [{"op": "line", "from": [1e300,0], "to": [1,1]}]}]})",
         "out of range"},
        {"shape_without_ink",
         R"({"pages": [{"operations": [{"op": "rectangle", "area": [0,0,5,5]}]}]})",
         "needs \"fill\", \"stroke\" or both"},
        {"two_point_polygon",
         R"({"pages": [{"operations": [{"op": "polygon", "points": [[0,0],[1,1]], "fill": "red"}]}]})",
         "at least three"},
        {"track_four", R"({"pages": [{"operations": [{"op": "track", "track": 4, "data": "X"}]}]})",
         "must be 1, 2 or 3"},
        {"track_no_data",
         R"({"pages": [{"operations": [{"op": "track", "track": 1, "data": ""}]}]})",
         "must not be empty"},
        {"bad_fit",
         R"({"pages": [{"operations": [{"op": "image", "file": "a.png", "fit": "squash"}]}]})",
         "\"fit\", \"fill\" or \"cover\""},
        {"image_without_file", R"({"pages": [{"operations": [{"op": "image"}]}]})",
         "needs \"file\""},
        {"zero_width",
         R"({"pages": [{"operations": [{"op": "line", "from": [0,0], "to": [1,1], "width": 0}]}]})",
         "1 to 1000 dots"},
    };
    for (const Row& row : rows) {
        // A new string for each row, so a message from the row before cannot satisfy the search.
        std::string error;
        auto job = ParseJobFile(row.Text, "/cards", &error);
        // EXPECT, not ASSERT, so that one wrongly accepted row does not hide the results of the
        // rest.
        EXPECT_FALSE(job) << row.Name;
        EXPECT_NE(error.find(row.Message), std::string::npos)
            << row.Name << ": error \"" << error << "\", expected it to contain \"" << row.Message
            << "\"";
    }
}

TEST(JobFile, TheExampleJobReads) {
    std::string error;
    auto job =
        ReadJobFile(std::filesystem::path(ZEPHRA_SOURCE_DIR) / "examples" / "card.json", &error);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(job->Pages.size(), 2u);
    for (const JobPage& page : job->Pages) {
        for (const Operation& op : page.Operations) {
            // get_if gives null for the other kinds of operation, so only images are checked for a
            // file on disk.
            if (const auto* image = std::get_if<ImageOp>(&op)) {
                EXPECT_TRUE(std::filesystem::exists(image->File)) << image->File;
            }
        }
    }
}

} // namespace
} // namespace zephra::tools
