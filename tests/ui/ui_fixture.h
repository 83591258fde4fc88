// A test root with one installed printer, the interface module's code
// entered as the loader would (DllMain with a module handle that carries
// the module's string table), and helpers to set the printer's stored
// values the way the platform stores them.
#pragma once

#include "common/devmode.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"
#include "ui/entry/module.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zephra::test {

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = kernel::RegisterLinkedModule(&ZephraResources);
        ASSERT_TRUE(DllMain(module_, DLL_PROCESS_ATTACH, nullptr));
        root_.InstallPrinter(kPrinter);
        printer_ = OpenByName(kPrinter);
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        kernel::FailAllocation(0);
        spooler::FailPrinterDataRead(0);
        if (printer_) {
            ClosePrinter(printer_);
        }
        DllMain(module_, DLL_PROCESS_DETACH, nullptr);
        kernel::ReleaseLinkedModule(module_);
    }

    static HANDLE OpenByName(const std::string& name) {
        std::u16string wide = base::ToUtf16(name);
        HANDLE h = nullptr;
        return OpenPrinterW(wide.data(), &h, nullptr) ? h : nullptr;
    }

    // Through the spooler, as the device sheet stores it.
    void StoreDeviceSettings(const PrivateDevmode& p) {
        ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Private devmode"), REG_BINARY,
                                  reinterpret_cast<LPBYTE>(const_cast<PrivateDevmode*>(&p)),
                                  sizeof p),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    void SetDefaultRecord(const std::vector<BYTE>& record) {
        ASSERT_TRUE(root_.Store().SetPrinterDevmode(kPrinter, record));
    }
    std::vector<BYTE> DefaultRecord() { return root_.Store().GetPrinter(kPrinter)->Devmode; }
    std::optional<spooler::DataValue> Value(const std::string& name) {
        return root_.Store().GetData(kPrinter, name);
    }

    static PrivateDevmode DefaultPrivate() {
        std::vector<BYTE> d = DefaultDevmode();
        return PrivateOf(AsDevmode(d));
    }
    static std::vector<BYTE> Sz(const std::u16string& text) {
        std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        return bytes;
    }
    static std::vector<BYTE> Dword(DWORD v) {
        std::vector<BYTE> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        return bytes;
    }

    static constexpr const char* kPrinter = "Zephra";
    TempRoot root_;
    HMODULE module_ = nullptr;
    HANDLE printer_ = nullptr;
};

} // namespace zephra::test
