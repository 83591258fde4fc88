// Reading the data file through the file-access module when the module
// delivers less than the file: a read that reports success with fewer
// bytes than asked for is an incomplete image, not a curve section.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <string>

namespace zephra::test {
namespace {

// A file module whose reads stop after a given number of bytes while
// still reporting success, as a module may at an unexpected end of file.
struct ShortReads {
    static std::string& Text() {
        static std::string text;
        return text;
    }
    static DWORD& Deliver() {
        static DWORD deliver = 0;
        return deliver;
    }
    static DWORD APIENTRY Open(const WCHAR*, HANDLE* file, DWORD* size) {
        *file = &Text();
        *size = static_cast<DWORD>(Text().size());
        return 0;
    }
    static DWORD APIENTRY Read(HANDLE, PVOID buffer, DWORD count, DWORD* read) {
        const DWORD n = count < Deliver() ? count : Deliver();
        std::memcpy(buffer, Text().data(), n);
        *read = n;
        return 0;
    }
    static DWORD APIENTRY Close(HANDLE) { return 0; }
    static void Bind(CardPdev* pdev, const WCHAR* dataFile) {
        pdev->OpenFile = Open;
        pdev->ReadFile = Read;
        pdev->CloseFile = Close;
        pdev->DataFileName = const_cast<WCHAR*>(dataFile);
    }
};

constexpr const WCHAR* kFile = u"C:\\model\\short.ini";

TEST(ModelReadWholeFile, ShortReadIsAFailure) {
    ShortReads::Text() = "0123456789";
    ShortReads::Deliver() = 4;
    TestSide side(8, 8);
    ShortReads::Bind(side.Pdev(), kFile);
    BYTE buffer[10];
    DWORD size = sizeof buffer;
    EXPECT_FALSE(ReadWholeFile(side.Pdev(), kFile, buffer, &size))
        << "4 of 10 bytes is not the whole file";
    ShortReads::Deliver() = 10;
    size = sizeof buffer;
    EXPECT_TRUE(ReadWholeFile(side.Pdev(), kFile, buffer, &size));
    EXPECT_EQ(size, 10u);
}

// The section's header and count arrive, its lines do not: the curve is
// not usable, so the document prints with built-in set 1, as for any
// unreadable file.
TEST(ModelReadWholeFile, ShortReadFallsBackToSetOne) {
    ShortReads::Text() = Crlf("[Curve3]\nNumberOfYellowLines=1\nFirstYellowNumPoints=128\n"
                              "FirstYellowM=0\nFirstYellowC=640\n");
    ShortReads::Deliver() = 33; // up to the count line's end
    TestSide side(8, 8);
    ShortReads::Bind(side.Pdev(), kFile);
    side.S()->GammaCurve = 3;
    side.StartDocument();
    for (int c = 0; c < 3; ++c) {
        const CurveColour& set1 = kBuiltinCurveSets[0].Colour[c];
        const auto expected =
            model::ModelCurveTable(1, set1.Count, set1.Lines, std::array<BYTE, 128>{});
        EXPECT_EQ(std::memcmp(side.Pdev()->Tables->Curve[c], expected.data(), 128), 0)
            << "colour " << c;
    }
}

} // namespace
} // namespace zephra::test
