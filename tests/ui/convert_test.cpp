// DrvConvertDevMode, as a table of mode, buffers and size: the result, the
// size reported back, and the last error (preset to a sentinel, which a
// call that sets no error leaves in place).
#include "tests/ui/ui_fixture.h"
#include "ui/entry/capabilities.h"

namespace zephra::test {
namespace {

// Differs from the error codes expected in the table, so a call that leaves the last error alone
// can be told from one that sets it.
constexpr DWORD kUntouched = 0xDEADBEEF;

enum class In { Valid, Unusable, None };
enum class Out { Current, None };

// SizeIn is the value passed through the size pointer and SizeOut what it holds afterwards. The
// current layout needs 220 + 456 = 676 bytes, the old one 188 + 456 = 644.
struct ConvertCase {
    const char* Name;
    DWORD Mode;
    In Input;
    Out Output;
    LONG SizeIn;
    BOOL Result;
    LONG SizeOut;
    DWORD Error;
};

TEST(DrvConvertDevMode, ModesBufferSizesAndErrors) {
    // The modes report a short buffer differently. CDM_CONVERT gives ERROR_INVALID_PARAMETER and
    // leaves the size alone, so 675 stays 675. The other two give ERROR_INSUFFICIENT_BUFFER and
    // store the size needed: 600 becomes 644 for CDM_CONVERT351, and 675 becomes 676 for the
    // default. Modes are not combined as flags: 3, which is CDM_CONVERT and CDM_CONVERT351
    // together, fails just like 0 and 8, without setting an error.
    const ConvertCase cases[] = {
        {"convert", CDM_CONVERT, In::Valid, Out::Current, 676, TRUE, 676, kUntouched},
        {"convert-size-675", CDM_CONVERT, In::Valid, Out::Current, 675, FALSE, 675,
         ERROR_INVALID_PARAMETER},
        {"convert-no-output", CDM_CONVERT, In::Valid, Out::None, 676, FALSE, 676,
         ERROR_INVALID_PARAMETER},
        {"convert-unknown-input", CDM_CONVERT, In::Unusable, Out::Current, 676, FALSE, 676,
         ERROR_INVALID_PARAMETER},
        {"convert-no-input", CDM_CONVERT, In::None, Out::Current, 676, FALSE, 676,
         ERROR_INVALID_PARAMETER},
        {"convert351", CDM_CONVERT351, In::Valid, Out::Current, 644, TRUE, 644, kUntouched},
        {"convert351-size-600", CDM_CONVERT351, In::Valid, Out::Current, 600, FALSE, 644,
         ERROR_INSUFFICIENT_BUFFER},
        {"convert351-no-output", CDM_CONVERT351, In::Valid, Out::None, 644, FALSE, 644,
         ERROR_INSUFFICIENT_BUFFER},
        {"convert351-unknown-input", CDM_CONVERT351, In::Unusable, Out::Current, 644, FALSE, 644,
         ERROR_INVALID_PARAMETER},
        {"default", CDM_DRIVER_DEFAULT, In::None, Out::Current, 676, TRUE, 676, kUntouched},
        {"default-size-675", CDM_DRIVER_DEFAULT, In::None, Out::Current, 675, FALSE, 676,
         ERROR_INSUFFICIENT_BUFFER},
        {"default-no-output", CDM_DRIVER_DEFAULT, In::None, Out::None, 676, FALSE, 676,
         ERROR_INSUFFICIENT_BUFFER},
        {"mode-3", 3, In::Valid, Out::Current, 676, FALSE, 676, kUntouched},
        {"mode-0", 0, In::Valid, Out::Current, 676, FALSE, 676, kUntouched},
        {"mode-8", 8, In::Valid, Out::Current, 676, FALSE, 676, kUntouched},
    };
    for (const ConvertCase& c : cases) {
        std::vector<BYTE> input = DefaultDevmode(u"Input");
        AsDevmode(input)->dmCopies = 12;
        // A dmSize of 150 with no spec version to identify the layout makes the input one the
        // driver does not recognise.
        if (c.Input == In::Unusable) {
            AsDevmode(input)->dmSize = 150;
            AsDevmode(input)->dmSpecVersion = 0;
        }
        // The buffer is larger than any size in the table, so a case tests the size passed in and
        // not the real room. The header must describe a valid layout because CDM_CONVERT reads it
        // from the output record.
        std::vector<BYTE> output(700, 0);
        AsDevmode(output)->dmSize = kPublicDevmodeSize;
        AsDevmode(output)->dmDriverExtra = kPrivateDevmodeSize;
        AsDevmode(output)->dmSpecVersion = kDevmodeSpecVersion;
        AsDevmode(output)->dmDriverVersion = kDevmodeDriverVersion;
        LONG size = c.SizeIn;
        // Set right before the call, after the records are built, so that setup cannot disturb the
        // preset value.
        SetLastError(kUntouched);
        const BOOL result = DrvConvertDevMode(
            const_cast<LPWSTR>(u"Zephra"), c.Input == In::None ? nullptr : AsDevmode(input),
            c.Output == Out::None ? nullptr : AsDevmode(output), &size, c.Mode);
        EXPECT_EQ(result, c.Result) << c.Name;
        EXPECT_EQ(size, c.SizeOut) << c.Name << ": size";
        EXPECT_EQ(GetLastError(), c.Error) << c.Name << ": last error";
    }
}

TEST(DrvConvertDevMode, ConvertKeepsTheOutputLayout) {
    std::vector<BYTE> input = DefaultDevmode(u"Input");
    AsDevmode(input)->dmCopies = 12;
    // An old-layout output: the input is copied into it, its sizes stay.
    std::vector<BYTE> output(644, 0);
    // dmSpecVersion stays 0 here. The size of 188 alone must identify the old layout, and the call
    // fills in 0x0320 itself, as checked below.
    AsDevmode(output)->dmSize = 188;
    AsDevmode(output)->dmDriverExtra = kPrivateDevmodeSize;
    AsDevmode(output)->dmDriverVersion = 0x0350;
    LONG size = 644;
    ASSERT_TRUE(
        DrvConvertDevMode(nullptr, AsDevmode(input), AsDevmode(output), &size, CDM_CONVERT));
    const DEVMODEW* out = AsDevmode(output);
    EXPECT_EQ(out->dmSize, 188);
    EXPECT_EQ(out->dmSpecVersion, 0x0320);
    EXPECT_EQ(out->dmDriverVersion, 0x0350);
    EXPECT_EQ(out->dmCopies, 12);
    // The private part follows the public part in each layout, so the same 456 bytes sit at offset
    // 220 in the input and at 188 in the output.
    EXPECT_EQ(std::memcmp(output.data() + 188, input.data() + 220, 456), 0);
}

TEST(DrvConvertDevMode, Convert351WritesTheOldLayout) {
    std::vector<BYTE> input = DefaultDevmode(u"Input");
    AsDevmode(input)->dmCopies = 12;
    // Unlike CDM_CONVERT, this mode needs no usable header in the output: the buffer holds only
    // filler. The size passed is 32 bytes more than the 644 needed, which lets the test see
    // whether the tail is touched.
    std::vector<BYTE> output(676, 0xEE);
    LONG size = 676;
    ASSERT_TRUE(
        DrvConvertDevMode(nullptr, AsDevmode(input), AsDevmode(output), &size, CDM_CONVERT351));
    // Builds the expected image from the input: the private part moves down 32 bytes over the end
    // of the public part. The copy reads from input, not from expected, because the two ranges
    // would overlap within one buffer. The first resize drops the leftover private bytes and the
    // second puts back the 0xEE tail that the call must leave alone.
    std::vector<BYTE> expected = input;
    std::memcpy(expected.data() + 188, input.data() + 220, 456);
    expected.resize(644);
    expected.resize(676, 0xEE);
    DEVMODEW* e = AsDevmode(expected);
    e->dmSpecVersion = 0x0320;
    e->dmSize = 188;
    e->dmDriverVersion = 0x0350;
    e->dmDriverExtra = 456;
    EXPECT_EQ(output, expected);
}

TEST(DrvConvertDevMode, DriverDefaultIsTheDefaultRecordWithTheName) {
    // The filler makes the comparison strict: all 676 bytes, private part included, must match the
    // default record carrying the given name.
    std::vector<BYTE> output(676, 0xEE);
    LONG size = 676;
    ASSERT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(u"Card Room"), nullptr, AsDevmode(output),
                                  &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(output, DefaultDevmode(u"Card Room"));
}

TEST(DrvConvertDevMode, NoSizeIsInvalid) {
    // Cleared first, so an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, nullptr, nullptr, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
} // namespace zephra::test
