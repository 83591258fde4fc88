// Device modes of every public size a caller may hand over: the working
// record must keep the page geometry and the private settings apart, even
// when the caller's public part ends before the fields the driver fills in.
#include "tests/render/core/entry/pdev_fixture.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;
using zephra::test::PdevTest;
using zephra::test::PrivateOf;

struct CallerSizeCase {
    const char* Name;
    WORD PublicSize;
    SHORT Orientation;
    ULONG Width, Height;
};

const CallerSizeCase kCallerSizes[] = {
    {"size_100_landscape", 100, 2, 1016, 642}, {"size_150_portrait", 150, 1, 642, 1016},
    {"size_176_landscape", 176, 2, 1016, 642}, {"size_176_portrait", 176, 1, 642, 1016},
    {"size_179_landscape", 179, 2, 1016, 642}, {"size_180_landscape", 180, 2, 1016, 642},
    {"size_188_portrait", 188, 1, 642, 1016},  {"size_200_landscape", 200, 2, 1016, 642},
    {"size_212_landscape", 212, 2, 1016, 642}, {"size_300_portrait", 300, 1, 642, 1016},
};

void PrintTo(const CallerSizeCase& c, std::ostream* os) {
    *os << c.Name;
}

class CallerSize : public PdevTest, public ::testing::WithParamInterface<CallerSizeCase> {};

// The caller's record: the defaults' public part cut (or padded) to the
// given size, directly followed by a valid private part of its own.
std::vector<BYTE> CallerRecord(const CallerSizeCase& c, PrivateDevmode* privatePart) {
    auto full = DefaultDevmode();
    DEVMODEW* dm = AsDevmode(full);
    dm->dmOrientation = c.Orientation;
    *privatePart = PrivateOf(dm);
    privatePart->GammaCurve = 5;
    privatePart->HeadPowerColour = 71;
    privatePart->BlackOptions[0].ResinTextOnly = 0;
    privatePart->BlackOptions[0].ResinExceptPicture = 1;

    std::vector<BYTE> record(static_cast<size_t>(c.PublicSize) + kPrivateDevmodeSize, 0);
    std::memcpy(record.data(), full.data(),
                c.PublicSize < kPublicDevmodeSize ? c.PublicSize : kPublicDevmodeSize);
    std::memcpy(record.data() + c.PublicSize, privatePart, sizeof *privatePart);
    auto* caller = reinterpret_cast<DEVMODEW*>(record.data());
    caller->dmSize = c.PublicSize;
    caller->dmDriverExtra = kPrivateDevmodeSize;
    caller->dmSpecVersion = 0x0401; // what an unknown size is judged by
    return record;
}

TEST_P(CallerSize, PageAndSettingsSurviveTheMerge) {
    const CallerSizeCase& c = GetParam();
    PrivateDevmode expected;
    auto record = CallerRecord(c, &expected);
    GDIINFO gi{};
    CardPdev* pdev = Enable(reinterpret_cast<DEVMODEW*>(record.data()), &gi);
    ASSERT_NE(pdev, nullptr);
    const PrivateDevmode got = PrivateOf(pdev->Devmode);
    EXPECT_EQ(gi.ulHorzRes, c.Width) << "field ulHorzRes";
    EXPECT_EQ(gi.ulVertRes, c.Height) << "field ulVertRes";
    EXPECT_EQ(pdev->Devmode->dmPelsWidth, c.Width) << "field dmPelsWidth";
    EXPECT_EQ(pdev->Devmode->dmPelsHeight, c.Height) << "field dmPelsHeight";
    EXPECT_EQ(std::string(got.Signature, 4), "UM20") << "field Signature";
    EXPECT_EQ(got.GammaCurve, 5) << "field GammaCurve";
    EXPECT_EQ(got.HeadPowerColour, 71) << "field HeadPowerColour";
    EXPECT_EQ(got.BlackOptions[0].ResinTextOnly, 0u) << "field BlackOptions[0].ResinTextOnly";
    EXPECT_EQ(got.BlackOptions[0].ResinExceptPicture, 1u)
        << "field BlackOptions[0].ResinExceptPicture";
    // The private part never overlaps a public field the driver sets.
    EXPECT_GE(pdev->Devmode->dmSize, offsetof(DEVMODEW, dmDisplayFlags)) << "field dmSize";
    Disable(pdev);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerSize, ::testing::ValuesIn(kCallerSizes),
                         [](const ::testing::TestParamInfo<CallerSizeCase>& row) {
                             return std::string(row.param.Name);
                         });

// Records of random bytes, each allocated to exactly the size it declares:
// enabling a device record on them must stay inside them (the sanitizers
// stop the test at once otherwise), never lay the private part under the
// public fields, and leave nothing behind.
TEST_F(PdevTest, RandomCallerRecordsStayInsideTheirBytes) {
    std::mt19937 rng(1222);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) {
        const auto size = static_cast<WORD>(std::uniform_int_distribution<int>(76, 700)(rng));
        const auto extra = static_cast<WORD>(std::uniform_int_distribution<int>(0, 600)(rng));
        const size_t n = static_cast<size_t>(size) + extra;
        std::unique_ptr<BYTE[]> record(new BYTE[n]);
        for (size_t k = 0; k < n; ++k) {
            record[k] = static_cast<BYTE>(byte(rng));
        }
        if (extra >= 4 && (i & 1) == 0) {
            std::memcpy(record.get() + size, "UM20", 4);
        }
        auto* dm = reinterpret_cast<DEVMODEW*>(record.get());
        dm->dmSize = size;
        dm->dmDriverExtra = extra;
        CardPdev* pdev = Enable(dm);
        ASSERT_NE(pdev, nullptr) << "record " << i;
        EXPECT_GE(pdev->Devmode->dmSize, offsetof(DEVMODEW, dmDisplayFlags)) << "record " << i;
        Disable(pdev);
    }
}

} // namespace
