// A fresh installation root for one test: its own drive folder and store,
// with the built driver installed when asked. The process's root points at
// it for the test's life.
#pragma once

#include "platform/spooler/store.h"

#include <filesystem>
#include <string>

namespace zephra::test {

class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    spooler::Store& Store();
    // Installs the driver files of the build and a printer named name
    // printing to a file under the root. Fails the test on error.
    void InstallPrinter(const std::string& name = "Zephra");
    // Host path of a Windows path under this root.
    std::filesystem::path Host(const std::u16string& windowsPath) const;

  private:
    std::filesystem::path path_;
};

// The built driver files.
std::filesystem::path BuiltDrivers();

} // namespace zephra::test
