// A document printed on a printer's driver, as an application prints one:
// the device enabled with a device mode, a spool job on the printer's
// handle, the document and its pages started and sent through the driver's
// function table, each page drawn through the driver's hooks. Hosts that
// have their pages as pixels (the CUPS filter, a printer application) draw
// each as a 24-bit bitmap of the page's size; zephra print draws its job
// files' operations on the same device context. Either way the same page
// gives the same bytes.
//
// A document that fails part-way is abandoned: the driver is told to abort
// (when its document had started), the job is never delivered and its
// spool file goes, so a port or an output file only ever gets whole jobs.
#pragma once

#include "platform/engine/front/dc.h"
#include "platform/engine/front/image.h"
#include "platform/engine/loader.h"
#include "platform/spooler/job.h"
#include "win_ddi.h"

#include <memory>
#include <string>
#include <vector>

namespace zephra::pages {

// The application's record as the driver's working record makes it: the
// printer's stored device settings (model, feed, adjustments) laid over it
// and two-sided checked against the model. For hosts that have no device
// yet; an opened document reads the driver's own (WorkingRecord below).
std::vector<BYTE> DriverWorkingRecord(const std::vector<BYTE>& appRecord, HANDLE printer);

class PageDocument {
  public:
    // Enables the device on the printer's driver with the application's
    // device mode (a whole record of this driver) and its page surface.
    // NULL and a message when the driver refuses either.
    static std::unique_ptr<PageDocument> Open(const engine::DriverModule& driver,
                                              const engine::DeviceOptions& options,
                                              std::vector<BYTE> devmode, std::string* error);
    // Abandons a job still open.
    ~PageDocument();
    PageDocument(const PageDocument&) = delete;
    PageDocument& operator=(const PageDocument&) = delete;

    // The page in device pixels, and the device's capabilities.
    LONG PageWidth() const { return static_cast<LONG>(Caps().ulHorzRes); }
    LONG PageHeight() const { return static_cast<LONG>(Caps().ulVertRes); }
    const GDIINFO& Caps() const { return device_->Caps(); }
    // Whether the driver prints both sides of each card, by the driver's
    // own working record (working_record.h).
    bool BothSides() const { return bothSides_; }
    // That record, as DrvEnablePDEV built it from the application's.
    const std::vector<BYTE>& WorkingRecord() const { return working_; }
    // Whether the page of this index (from 0) is the first side of a card,
    // where the magnetic stripe data goes.
    bool FirstSideOfCard(size_t page) const { return !bothSides_ || page % 2 == 0; }
    // For hosts that draw more than whole pages.
    front::DeviceContext& Dc() { return *dc_; }

    // Starts the spool job and the driver's document. port, when given, is
    // where the job goes instead of the printer's port (empty: nowhere, the
    // spool file is kept); it is known now because a job for a raw TCP
    // printer streams to it while it is drawn (spooler/job.h).
    bool Start(const std::u16string& documentName, std::string* error,
               const std::string* port = nullptr);
    bool StartPage(std::string* error);
    // The page as a 24-bit bitmap of the page's size (front/image.h layout),
    // drawn dot for dot through DrvCopyBits.
    bool DrawPage(const front::Image& pixels, std::string* error);
    // Magnetic stripe data as the driver takes it from a document: "~N" and
    // the data, drawn as text. The driver keeps it instead of drawing it;
    // text that was drawn means the printer has no encoder or encoding is
    // off, which is an error.
    bool DrawTrack(int track, const std::string& data, std::string* error);
    bool SendPage(std::string* error);
    // Ends the driver's document; the job is then ready to deliver.
    bool End(std::string* error);
    // Delivers the ended job to its port (the one Start was given, else the
    // printer's), or to port when given.
    spooler::DeliveryResult Deliver(const std::string* port = nullptr);
    // The ended job's spool file, for hosts that send it on themselves; the
    // job stays theirs to Deliver or Abandon.
    std::filesystem::path SpoolFile() const;

    // Gives the document up (see above). Does nothing once delivered.
    void Abandon();

  private:
    PageDocument() = default;

    std::vector<BYTE> devmode_;
    std::vector<BYTE> working_;
    std::unique_ptr<engine::Device> device_;
    std::unique_ptr<front::DeviceContext> dc_;
    HANDLE printer_ = nullptr;
    bool bothSides_ = false;
    bool jobOpen_ = false;
    bool docOpen_ = false;
};

} // namespace zephra::pages
