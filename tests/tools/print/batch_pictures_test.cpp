// A batch of many photographs does not keep every decoded photograph for
// the whole job: past a budget a row's own pictures are let go after the
// row's check and decoded again when it is drawn. The cards must come out
// as they do with every picture kept.
#include "tests/tools/print/tool_fixture.h"

#include <cstdint>

namespace zephra::test {
namespace {

// A 24-bit BMP with a pattern in every pixel, so that a picture drawn from
// anything but its own pixels shows.
void WriteBmp(const fs::path& path, int32_t width, int32_t height) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    std::string bytes(54 + pixels, '\0');
    auto put = [&bytes](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            bytes[at] = static_cast<char>(x * 7 + y);
            bytes[at + 1] = static_cast<char>(y * 5);
            bytes[at + 2] = static_cast<char>((x ^ y) * 3);
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(PrintTool, ABatchOfManyPhotographsPrintsAsWithEveryPictureKept) {
    const fs::path dir = root_.Path() / "batch";
    fs::create_directories(dir);
    std::ofstream(dir / "card.json") << R"({"pages": [{"operations": [
        {"op": "image", "file": "{{photo}}", "area": [60, 170, 320, 500], "fit": "cover"},
        {"op": "text", "text": "{{name}}", "at": [392, 203], "size": 10}]}]})";
    // Six photographs of 3.6 MB decoded each: more than the batch keeps.
    std::string distinct = "name,photo\n";
    std::string shared = "name,photo\n";
    WriteBmp(dir / "photo0.bmp", 1200, 1000);
    for (int row = 0; row < 6; ++row) {
        const std::string photo = "photo" + std::to_string(row) + ".bmp";
        if (row > 0) {
            fs::copy_file(dir / "photo0.bmp", dir / photo);
        }
        distinct += "Card " + std::to_string(row) + "," + photo + "\n";
        shared += "Card " + std::to_string(row) + ",photo0.bmp\n";
    }
    std::ofstream(dir / "distinct.csv") << distinct;
    std::ofstream(dir / "shared.csv") << shared;
    std::string jobs[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path out = root_.Path() / (i == 0 ? "distinct.prn" : "shared.prn");
        const ToolResult r = Zephra({"print", "--template", (dir / "card.json").string(), "--data",
                                     (dir / (i == 0 ? "distinct.csv" : "shared.csv")).string(),
                                     "--output", out.string()});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Out.find("batch: 6 of 6 rows printed"), std::string::npos) << r.Out;
        jobs[i] = ReadAll(out);
    }
    ASSERT_FALSE(jobs[0].empty());
    EXPECT_TRUE(jobs[0] == jobs[1]) << "the cards of the photographs let go differ";
}

} // namespace
} // namespace zephra::test
