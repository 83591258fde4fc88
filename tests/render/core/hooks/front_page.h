// A started card page on a device context of the drawing front, over the
// rendering module installed in a temporary root, as an application draws
// on it. The module's own record is reachable for the test to set options
// and read the resin layer and the captured track data.
#pragma once

#include "platform/base/text.h"
#include "platform/engine/front/dc.h"
#include "platform/engine/loader.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "render/device/pdev.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zephra::test {

// A started page on a device context over the installed driver.
class FrontPage {
  public:
    FrontPage() {
        root_.InstallPrinter("Card printer");
        auto driver = root_.Store().GetDriver(spooler::kDriverName);
        if (!driver) {
            ADD_FAILURE() << "no driver record";
            return;
        }
        std::string error;
        module_ = engine::DriverModule::Load(driver->DriverPath, &error);
        if (!module_) {
            ADD_FAILURE() << error;
            return;
        }
        printer_ = spooler::OpenPrinterHandle("Card printer");
        engine::DeviceOptions options;
        options.DriverPath = base::ToUtf16(driver->DriverPath);
        options.DataFile = base::ToUtf16(driver->DataFile);
        options.Printer = printer_;
        auto devmode = DefaultDevmode();
        device_ = engine::Device::Enable(*module_, options, AsDevmode(devmode), &error);
        if (!device_) {
            ADD_FAILURE() << error;
            return;
        }
        dc_ = front::DeviceContext::Create(*device_, &error);
        if (!dc_) {
            ADD_FAILURE() << error;
            return;
        }
        started_ = dc_->StartDoc(u"stripe") && dc_->StartPage();
    }
    ~FrontPage() {
        dc_.reset();
        device_.reset();
        if (printer_ != nullptr) {
            spooler::ClosePrinterHandle(printer_);
        }
    }
    bool Started() const { return started_; }
    front::DeviceContext& Dc() { return *dc_; }
    // The module's own record: the same layout the module was built with.
    CardPdev* Pdev() const { return reinterpret_cast<CardPdev*>(device_->Pdev()); }

  private:
    TempRoot root_;
    std::unique_ptr<engine::DriverModule> module_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<engine::Device> device_;
    std::unique_ptr<front::DeviceContext> dc_;
    bool started_ = false;
};

inline bool AllWhite(const SURFOBJ* pso) {
    const BYTE* bits = static_cast<const BYTE*>(pso->pvBits);
    for (ULONG i = 0; i < pso->cjBits; ++i) {
        if (bits[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

} // namespace zephra::test
