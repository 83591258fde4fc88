// Enabling device records directly on the rendering module's code, with an
// installed printer behind them.
#pragma once

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/device.h"
#include "platform/engine/pool.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "render/core/driver.h"
#include "render/core/file_module.h"
#include "render/device/pdev.h"
#include "render/device/pool.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"

#include <gtest/gtest.h>

namespace zephra::test {

// Installs a printer in a temporary root and supplies the engine device that the driver sees
// behind its HDEV. Tests create records with Enable and must pass each one to Disable before they
// end, because TearDown compares the pool blocks in use with the count taken in SetUp.
class PdevTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.InstallPrinter("Zephra");
        printer_ = spooler::OpenPrinterHandle("Zephra");
        ASSERT_NE(printer_, nullptr);
        device_.Magic = engine::kEngineDeviceMagic;
        device_.DriverPath = std::u16string(base::kDriverVersionDirectory) + u"\\zephraq7.dll";
        device_.DataFile = std::u16string(base::kDriverVersionDirectory) + u"\\zephraq7.ini";
        device_.Printer = printer_;
        baseline_ = engine::GetPoolStats().Outstanding;
    }
    void TearDown() override {
        spooler::ClosePrinterHandle(printer_);
        EXPECT_EQ(engine::GetPoolStats().Outstanding, baseline_) << "pool blocks left behind";
    }

    // Null gi or di is replaced by a local record, so the driver still fills in both but the
    // results are dropped. A record is completed only if it was created; a refusal comes back as
    // null for the caller to check.
    CardPdev* Enable(DEVMODEW* dm, GDIINFO* gi = nullptr, DEVINFO* di = nullptr) {
        GDIINFO localCaps{};
        DEVINFO localInfo{};
        HSURF patterns[4] = {};
        auto* pdev =
            PdevOf(DrvEnablePDEV(dm, nullptr, 4, patterns, sizeof(GDIINFO),
                                 reinterpret_cast<ULONG*>(gi ? gi : &localCaps), sizeof(DEVINFO),
                                 di ? di : &localInfo, Hdev(), nullptr, printer_));
        if (pdev != nullptr) {
            DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), Hdev());
        }
        return pdev;
    }
    void Disable(CardPdev* pdev) { DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev)); }
    HDEV Hdev() { return engine::HdevOf(&device_); }

    // Stores the raw bytes of the private record as the printer-wide settings. Call it before
    // Enable, which is when the driver picks them up.
    void StoreDeviceSettings(const PrivateDevmode& p) {
        spooler::DataValue v{spooler::kRegBinary,
                             std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&p),
                                                  reinterpret_cast<const uint8_t*>(&p) + sizeof p)};
        ASSERT_TRUE(root_.Store().SetData("Zephra", "Private devmode", v));
    }

    TempRoot root_;
    HANDLE printer_ = nullptr;
    // A member rather than a local, because Hdev() is made from its address and records keep that
    // handle.
    engine::EngineDevice device_{};
    size_t baseline_ = 0;
};

} // namespace zephra::test
