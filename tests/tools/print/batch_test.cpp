// Batches: a template job file filled from each row of a CSV list, one card
// per row; a row that cannot be made is named and the rest print.
#include "tests/tools/print/tool_fixture.h"
#include "tools/zephra/batch.h"

namespace zephra::test {
namespace {

using tools::FillTemplate;
using tools::ParseCsv;

// Tests batch printing from its parts up to the whole command: the CSV reader, the template
// filler, then print runs whose job files are read back with inspect. The reader and filler report
// failure by a false result and an error text, while the command names failed rows in its output
// and still prints the others. This first case covers a byte order mark, mixed line ends, a space
// before a column name and an empty line, which makes no row.
TEST(Batch, ReadsCsvAsWritten) {
    std::string error;
    const auto table = ParseCsv("\xEF\xBB\xBFname, note\r\n"
                                "Ada,\"first, \"\"programmer\"\"\"\r\n"
                                "\n"
                                "\"Grace\",\"two\nlines\"\n"
                                "Alan,\n",
                                &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->Columns, (std::vector<std::string>{"name", "note"}));
    ASSERT_EQ(table->Rows.size(), 3u);
    // A comma inside quotes does not split the field, and each doubled quote stands for one.
    EXPECT_EQ(table->Rows[0][1], "first, \"programmer\"");
    EXPECT_EQ(table->Rows[1][1], "two\nlines");
    // The comma after Alan gives an empty second field, so the row has the two fields the header
    // asks for.
    EXPECT_EQ(table->Rows[2][1], "");
    const struct {
        const char* Name;
        const char* Text;
        const char* Message;
    } bad[] = {
        {"empty", "", "empty"},
        {"short_row", "a,b\n1\n", "row 1 has 1 fields, the header 2"},
        {"open_quote", "a\n\"never closed\n", "line 2: a quoted field is not closed"},
    };
    for (const auto& row : bad) {
        EXPECT_FALSE(ParseCsv(row.Text, &error)) << row.Name;
        EXPECT_NE(error.find(row.Message), std::string::npos) << row.Name << ": " << error;
    }
}

// Values are escaped for a JSON string as they go in: a quote gains a backslash and a backslash is
// doubled, so data cannot end the string early. Spaces inside the braces are ignored.
TEST(Batch, FillsTemplatesAsJsonText) {
    const std::vector<std::string> columns = {"name", "photo"};
    std::string filled, error;
    ASSERT_TRUE(FillTemplate(R"({"t": "{{name}} at {{ photo }}"})", columns,
                             {"Ada \"A\" \\", "a.png"}, &filled, &error));
    EXPECT_EQ(filled, R"({"t": "Ada \"A\" \\ at a.png"})");
    // A misspelt column is an error that lists the columns there are, not an empty value.
    EXPECT_FALSE(FillTemplate("{{nmae}}", columns, {"x", "y"}, &filled, &error));
    EXPECT_NE(error.find("no column \"nmae\" (it has name, photo)"), std::string::npos) << error;
    EXPECT_FALSE(FillTemplate("{{name", columns, {"x", "y"}, &filled, &error));
}

TEST_F(PrintTool, BatchPrintsEveryGoodRowAndNamesTheBadOnes) {
    const fs::path dir = root_.Path() / "batch";
    fs::create_directories(dir);
    for (const char* f : {"card.json", "ada.png", "alan.png", "grace.png"}) {
        fs::copy_file(Example("batch") / f, dir / f);
    }
    fs::copy_file(Example("front.png"), root_.Path() / "front.png");
    std::string people = ReadAll(Example("batch") / "people.csv");
    // Only the list is changed, so the second of three rows names a picture that does not exist.
    const size_t alan = people.find("alan.png");
    people.replace(alan, 8, "nobody.png");
    std::ofstream(dir / "people.csv") << people;

    const fs::path job = root_.Path() / "batch.prn";
    ToolResult r = Zephra({"print", "--template", (dir / "card.json").string(), "--data",
                           (dir / "people.csv").string(), "--output", job.string()});
    // The status is 1 although two cards were printed: one failed row is enough.
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Out.find("printed 2 pages (2 cards)"), std::string::npos) << r.Out;
    // This total counts the rows of the list, while the progress lines count only the rows that
    // get drawn, hence "2 of 2" there.
    EXPECT_NE(r.Out.find("batch: 2 of 3 rows printed"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("not printed: row 2: "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("nobody.png"), std::string::npos) << r.Out;
    // Plain progress lines when not on a terminal.
    EXPECT_NE(r.Err.find("row 2 of 2 drawn"), std::string::npos) << r.Err;
    const json report = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    ASSERT_EQ(report["cards"].size(), 2u);
    // Ada and Grace are neighbours in the job: the failed row between them leaves no blank card.
    const char* expected[] = {"LOVELACE/ADA^0042", "HOPPER/GRACE^0044"};
    for (size_t c = 0; c < 2; ++c) {
        const json& tracks = report["cards"][c]["sides"][0]["header"]["tracks"];
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0]["data"], expected[c]);
    }

    // Bad track data is a row that fails too; --track takes columns.
    std::ofstream(dir / "people.csv") << "name,title,id,photo,track1,track2\n"
                                         "Ada,E,1,ada.png,ADA,0042\n"
                                         "Alan,E,2,alan.png,ALAN,00ab\n";
    // Letters in a digits-only track fail the second row, and the same job file is written again
    // with Ada's card alone.
    r = Zephra({"print", "--template", (dir / "card.json").string(), "--data",
                (dir / "people.csv").string(), "--output", job.string(), "--track", "3={{id}}99"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("not printed: row 2: "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("track 2 holds only digits"), std::string::npos) << r.Out;
    const json one = json::parse(Zephra({"inspect", "--json", job.string()}).Out);
    ASSERT_EQ(one["cards"].size(), 1u);
    // Index 2 is track 3, filled from the option: id 1 in "{{id}}99" gives 199.
    EXPECT_EQ(one["cards"][0]["sides"][0]["header"]["tracks"][2]["data"], "199");

    // A column the list does not have stops the batch before printing.
    std::ofstream(dir / "people.csv") << "name\nAda\n";
    // The output gets a new name because batch.prn exists from the runs above, and the point here
    // is that no file is created.
    r = Zephra({"print", "--template", (dir / "card.json").string(), "--data",
                (dir / "people.csv").string(), "--output", (dir / "none.prn").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("no column"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(dir / "none.prn"));
}

} // namespace
} // namespace zephra::test
