/*
 * Loads a graphics driver from a shared object and runs the lifetime of the device records it
 * creates. Load resolves DrvEnableDriver and copies the function table it fills in; later driver
 * calls are looked up by index in that copy. Device::Enable builds the engine's record first, then
 * asks the driver for its PDEV; a surface is made on request and goes before its PDEV does. A
 * Device holds a reference to its DriverModule, so the module has to outlive it.
 */
#include "platform/engine/loader.h"

#include "platform/base/root.h"
#include "platform/base/text.h"

#include <dlfcn.h>

namespace zephra::engine {

std::unique_ptr<DriverModule> DriverModule::Load(const std::string& file, std::string* error) {
    std::string host = file;
    // Three or more characters with a colon in second place, as in C:\x, count as a Windows path;
    // other names reach dlopen unchanged.
    if (file.size() > 2 && file[1] == ':') {
        const auto mapped = base::MapWindowsPath(base::ToUtf16(file));
        if (!mapped) {
            *error = "cannot map the driver path " + file;
            return nullptr;
        }
        host = mapped->string();
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than in a later drawing call, and
    // RTLD_LOCAL keeps the entry points of several loaded drivers apart.
    void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the driver " + host + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(dlsym(handle, "DrvEnableDriver"));
    if (enable == nullptr) {
        *error = host + " has no DrvEnableDriver";
        dlclose(handle);
        return nullptr;
    }
    DRVENABLEDATA data{};
    if (!enable(DDI_DRIVER_VERSION_NT5, sizeof data, &data) || data.pdrvfn == nullptr) {
        *error = "DrvEnableDriver of " + host + " failed (error " +
                 std::to_string(EngGetLastError()) + ")";
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<DriverModule> m(new DriverModule);
    m->handle_ = handle;
    m->version_ = data.iDriverVersion;
    // The entries are copied, but the functions they point to live in the module and go with the
    // dlclose in the destructor.
    m->table_.assign(data.pdrvfn, data.pdrvfn + data.c);
    return m;
}

DriverModule::~DriverModule() {
    if (handle_) {
        dlclose(handle_);
    }
}

PFN DriverModule::Function(ULONG index) const {
    for (const DRVFN& f : table_) {
        if (f.iFunc == index) {
            return f.pfn;
        }
    }
    return nullptr;
}

DHPDEV Device::EnablePdev(const DEVMODEW* devmode, GDIINFO* caps, DEVINFO* info) {
    auto enable = driver_.Get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    auto complete = driver_.Get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    // Both entries are checked before the first call, so no PDEV is created that could not be
    // completed.
    if (!enable || !complete) {
        return nullptr;
    }
    HSURF patterns[18] = {};
    DHPDEV pdev = enable(const_cast<DEVMODEW*>(devmode), nullptr, 18, patterns, sizeof *caps,
                         reinterpret_cast<ULONG*>(caps), sizeof *info, info, Hdev(),
                         deviceName_.data(), record_->Printer);
    if (pdev) {
        complete(pdev, Hdev());
    }
    return pdev;
}

std::unique_ptr<Device> Device::Enable(const DriverModule& driver, const DeviceOptions& options,
                                       const DEVMODEW* devmode, std::string* error) {
    std::unique_ptr<Device> d(new Device(driver));
    d->record_.reset(new EngineDevice{kEngineDeviceMagic, options.DriverPath, options.DataFile,
                                      options.Printer});
    d->deviceName_ = options.DeviceName;
    d->pdev_ = d->EnablePdev(devmode, &d->caps_, &d->info_);
    if (d->pdev_ == nullptr) {
        *error = "DrvEnablePDEV failed (error " + std::to_string(EngGetLastError()) + ")";
        d->record_->Magic = 0;
        return nullptr;
    }
    d->record_->Pdev = d->pdev_;
    return d;
}

bool Device::Reset(const DEVMODEW* devmode, std::string* error) {
    GDIINFO caps{};
    DEVINFO info{};
    // The new PDEV is built into locals, so a failure up to DrvResetPDEV leaves the old PDEV, its
    // surface and its caps in use.
    DHPDEV fresh = EnablePdev(devmode, &caps, &info);
    if (fresh == nullptr) {
        *error = "DrvEnablePDEV failed during the reset (error " +
                 std::to_string(EngGetLastError()) + ")";
        return false;
    }
    auto reset = driver_.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    auto disable = driver_.Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
    if (!reset || !reset(pdev_, fresh)) {
        *error = "DrvResetPDEV failed (error " + std::to_string(EngGetLastError()) + ")";
        if (disable) {
            disable(fresh);
        }
        return false;
    }
    // The surface belongs to the old record; the new one gets its own.
    const bool hadSurface = surface_ != nullptr;
    // DisableSurface and the disable call below work on the old PDEV, so both must run before
    // pdev_ changes. An HSURF taken before the reset is dead afterwards.
    DisableSurface();
    if (disable) {
        disable(pdev_);
    }
    pdev_ = fresh;
    record_->Pdev = fresh;
    caps_ = caps;
    info_ = info;
    if (hadSurface) {
        EnableSurface();
    }
    return true;
}

HSURF Device::EnableSurface() {
    if (surface_) {
        return surface_;
    }
    auto enable = driver_.Get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    surface_ = enable ? enable(pdev_) : nullptr;
    return surface_;
}

void Device::DisableSurface() {
    if (!surface_) {
        return;
    }
    if (auto disable = driver_.Get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) {
        disable(pdev_);
    }
    surface_ = nullptr;
}

Device::~Device() {
    DisableSurface();
    if (pdev_) {
        if (auto disable = driver_.Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) {
            disable(pdev_);
        }
    }
    // The magic is cleared last, so the record stays valid while the driver's disable functions
    // run.
    if (record_) {
        record_->Magic = 0;
    }
}

} // namespace zephra::engine
