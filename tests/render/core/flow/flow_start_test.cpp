// The start of a document reads the printer's head position value "FPP";
// a value that is missing or stored as all ones means the neutral 50.
#include "tests/render/core/flow/flow_fixture.h"

#include "render/core/driver.h"
#include "tests/support/root_fixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace zephra::test {
namespace {

TEST(FlowStartDoc, ReadsFppWithItsNeutralFallback) {
    struct Row {
        const char* Name;
        std::optional<DWORD> Stored; // nothing: no "FPP" value at all
        LONG Expected;
    };
    const Row rows[] = {
        {"missing", std::nullopt, 50},  {"all_ones", 0xFFFFFFFF, 50},
        {"stored_45", 45, 45},          {"stored_0", 0, 0},
        {"negative_2", 0xFFFFFFFE, -2},
    };
    TempRoot root;
    root.InstallPrinter("Zephra");
    StoreDeviceSettings(root.Store(), {});
    for (const Row& row : rows) {
        if (row.Stored) {
            const DWORD v = *row.Stored;
            spooler::DataValue value{spooler::kRegDword,
                                     {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v >> 16),
                                      static_cast<uint8_t>(v >> 24)}};
            ASSERT_TRUE(root.Store().SetData("Zephra", "FPP", value)) << row.Name;
        } else {
            root.Store().DeleteData("Zephra", "FPP");
        }
        Host host;
        Record record(host, MakeDevmode({}));
        ASSERT_NE(record.Pdev(), nullptr) << row.Name;
        record.Pdev()->Fpp = 12345;
        ASSERT_TRUE(DrvStartDoc(record.Surface(), nullptr, 1)) << row.Name;
        EXPECT_EQ(record.Pdev()->Fpp, row.Expected)
            << row.Name << ": Fpp got " << record.Pdev()->Fpp << ", expected " << row.Expected;
        EXPECT_TRUE(DrvEndDoc(record.Surface(), 0)) << row.Name;
    }
}

} // namespace
} // namespace zephra::test
