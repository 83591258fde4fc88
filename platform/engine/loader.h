// The engine's driver loader: opens a rendering module by path, calls its
// DrvEnableDriver and from then on reaches the driver only through the
// function table it returned, as the graphics engine does. A Device is one
// enabled device record of a loaded driver.
#pragma once

#include "platform/engine/device.h"
#include "win_ddi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zephra::engine {

class DriverModule {
  public:
    // file: a host path, or a Windows path mapped through the installation
    // root. NULL and a message when the module or its table is unusable.
    static std::unique_ptr<DriverModule> Load(const std::string& file, std::string* error);
    ~DriverModule();
    DriverModule(const DriverModule&) = delete;
    DriverModule& operator=(const DriverModule&) = delete;

    // The driver's function for an engine index, or NULL.
    PFN Function(ULONG index) const;
    template <typename F> F Get(ULONG index) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Function(index)));
    }
    const std::vector<DRVFN>& Table() const { return table_; }
    ULONG DriverVersion() const { return version_; }

  private:
    DriverModule() = default;
    void* handle_ = nullptr;
    std::vector<DRVFN> table_;
    ULONG version_ = 0;
};

struct DeviceOptions {
    std::u16string DriverPath; // what EngGetDriverName reports
    std::u16string DataFile;   // what EngGetPrinterDataFileName reports
    HANDLE Printer = nullptr;  // handed to DrvEnablePDEV as hDriver
    std::u16string DeviceName;
};

class Device {
  public:
    // DrvEnablePDEV and DrvCompletePDEV; NULL and a message on failure.
    static std::unique_ptr<Device> Enable(const DriverModule& driver, const DeviceOptions& options,
                                          const DEVMODEW* devmode, std::string* error);
    // DrvDisableSurface when a surface was enabled, then DrvDisablePDEV.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // A device context reset: a second device record, DrvResetPDEV from the
    // old one, and the old one disabled.
    bool Reset(const DEVMODEW* devmode, std::string* error);

    // DrvEnableSurface; the surface stays until DisableSurface or the end.
    HSURF EnableSurface();
    void DisableSurface();

    const DriverModule& Driver() const { return driver_; }
    DHPDEV Pdev() const { return pdev_; }
    HDEV Hdev() { return HdevOf(record_.get()); }
    HSURF Surface() const { return surface_; }
    const GDIINFO& Caps() const { return caps_; }
    const DEVINFO& Info() const { return info_; }
    HANDLE Printer() const { return record_->Printer; }

  private:
    Device(const DriverModule& driver) : driver_(driver) {}
    DHPDEV EnablePdev(const DEVMODEW* devmode, GDIINFO* caps, DEVINFO* info);

    const DriverModule& driver_;
    std::unique_ptr<EngineDevice> record_;
    std::u16string deviceName_;
    DHPDEV pdev_ = nullptr;
    HSURF surface_ = nullptr;
    GDIINFO caps_{};
    DEVINFO info_{};
};

} // namespace zephra::engine
