// The rendering module as the engine sees it: a shared library opened by
// path, entered through DrvEnableDriver and driven only through its table.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/loader.h"
#include "platform/engine/pool.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using namespace zephra;

// Opens the built module as a shared library and checks its exports, its function table and a
// device driven through that table. Unlike the tests that call the driver's functions directly,
// these go through the engine's loader, so they also cover symbol visibility and the load by path.
// The installed-driver test takes the paths from the spooler's store, loads the module and then
// enables a device on it.
TEST(Loader, ModuleExportsOnlyItsEntryPoint) {
    const std::string path = std::string(ZEPHRA_DRIVER_DIR) + "/zephraq7.dll";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "DrvEnableDriver"), nullptr);
    // Reachable only through the table; a symbol found here would mean that internal functions had
    // become visible.
    EXPECT_EQ(dlsym(handle, "DrvEnablePDEV"), nullptr);
    EXPECT_EQ(dlsym(handle, "MergeDevmode"), nullptr);
    dlclose(handle);
}

TEST(Loader, InstalledDriverIsDrivenThroughItsTable) {
    test::TempRoot root;
    root.InstallPrinter("Card printer");
    auto driver = root.Store().GetDriver(spooler::kDriverName);
    ASSERT_TRUE(driver);
    std::string error;
    auto module = engine::DriverModule::Load(driver->DriverPath, &error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->Table().size(), 21u);
    EXPECT_EQ(module->DriverVersion(), 0x20000u);

    HANDLE printer = spooler::OpenPrinterHandle("Card printer");
    engine::DeviceOptions options;
    options.DriverPath = base::ToUtf16(driver->DriverPath);
    options.DataFile = base::ToUtf16(driver->DataFile);
    options.Printer = printer;
    auto bytes = test::DefaultDevmode();
    test::AsDevmode(bytes)->dmOrientation = 1;
    // Counted after the module is loaded and the printer is open, so the comparison below covers
    // the device alone.
    const size_t before = engine::GetPoolStats().Outstanding;
    {
        // The inner scope destroys the device before the pool is counted again and before its
        // printer handle is closed.
        auto device = engine::Device::Enable(*module, options, test::AsDevmode(bytes), &error);
        ASSERT_TRUE(device) << error;
        EXPECT_EQ(device->Caps().ulHorzRes, 642u);
        EXPECT_EQ(device->Caps().ulVertRes, 1016u);
        EXPECT_EQ(device->Info().iDitherFormat, 5u);
        // A reset between pages builds a second record and retires the
        // first.
        test::AsDevmode(bytes)->dmOrientation = 2;
        ASSERT_TRUE(device->Reset(test::AsDevmode(bytes), &error)) << error;
        // Orientation 2 swaps the sides, so the width goes from 642 to 1016 and shows that Caps()
        // now describes the second record.
        EXPECT_EQ(device->Caps().ulHorzRes, 1016u);
    }
    EXPECT_EQ(engine::GetPoolStats().Outstanding, before);
    spooler::ClosePrinterHandle(printer);
}

TEST(Loader, MissingModuleIsReported) {
    test::TempRoot root;
    std::string error;
    EXPECT_FALSE(engine::DriverModule::Load("C:\\Windows\\nothing.dll", &error));
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

} // namespace
