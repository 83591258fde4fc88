/*
 * Runs one print job through the driver and the spooler in step. Open enables the device and reads
 * back the driver's own record; Start then opens the spool job before the driver's document, each
 * page goes through StartPage, drawing and SendPage, and End comes before Deliver. Two flags,
 * jobOpen_ and docOpen_, record what is still open, and Abandon, which the destructor also calls,
 * undoes just that. A failing step puts a message in *error and leaves the clearing up to Abandon.
 */
#include "platform/engine/pages/document.h"

#include "platform/engine/pages/working_record.h"

#include "common/devmode.h"
#include "platform/spooler/printer.h"

#include <algorithm>
#include <system_error>

namespace zephra::pages {

// appRecord must already hold a device mode that MergeDevmode can read, as its size is not checked
// here.
std::vector<BYTE> DriverWorkingRecord(const std::vector<BYTE>& appRecord, HANDLE printer) {
    // As DrvEnablePDEV builds it for a whole record of this driver: a blank
    // record of the driver's sizes with the application's merged in (which
    // keeps only the duplex values the driver knows), the stored device
    // settings over it, two-sided checked against the model.
    std::vector<BYTE> working(kFullDevmodeSize, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(working.data());
    dm->dmSize = kPublicDevmodeSize;
    dm->dmDriverExtra = kPrivateDevmodeSize;
    dm->dmSpecVersion = kDevmodeSpecVersion;
    dm->dmDriverVersion = kDevmodeDriverVersion;
    MergeDevmode(dm, reinterpret_cast<const DEVMODEW*>(appRecord.data()));
    std::vector<uint8_t> stored(kPrivateDevmodeSize, 0);
    DWORD needed = 0;
    if (spooler::GetPrinterDataValue(printer, u"Private devmode", nullptr, stored.data(),
                                     kPrivateDevmodeSize, &needed) == 0) {
        // The length is capped at the buffer's size, so a larger needed cannot lead the reader
        // past the end of stored. When the value cannot be read, the merged record stands as it
        // is.
        ApplyStoredDeviceSettings(dm, stored.data(), std::min<DWORD>(needed, kPrivateDevmodeSize));
    }
    // Comes last because the stored settings may have changed the model that duplex depends on.
    SyncDuplex(dm);
    return working;
}

std::unique_ptr<PageDocument> PageDocument::Open(const engine::DriverModule& driver,
                                                 const engine::DeviceOptions& options,
                                                 std::vector<BYTE> devmode, std::string* error) {
    if (devmode.size() < kFullDevmodeSize) {
        *error = "the device mode is " + std::to_string(devmode.size()) +
                 " bytes, not a record of this driver";
        return nullptr;
    }
    std::unique_ptr<PageDocument> doc(new PageDocument);
    // Moved in before Enable, so the pointer given to the driver refers to a buffer that lives as
    // long as the document. devmode_ is declared before device_ and so is destroyed after it.
    doc->devmode_ = std::move(devmode);
    doc->printer_ = options.Printer;
    std::string why;
    doc->device_ = engine::Device::Enable(
        driver, options, reinterpret_cast<const DEVMODEW*>(doc->devmode_.data()), &why);
    if (!doc->device_) {
        *error = "the driver refused the device: " + why;
        // Both flags are still false here, so the destructor's Abandon returns without touching
        // the null dc_.
        return nullptr;
    }
    // Sides pair into cards as the driver pairs them: by its own record,
    // which the merge or the printer's model may have made one-sided.
    std::optional<std::vector<BYTE>> working = DriverWorkingRecord(*doc->device_);
    if (!working) {
        *error = "the driver's device record holds no device mode of this driver";
        return nullptr;
    }
    doc->working_ = std::move(*working);
    doc->bothSides_ = PrintsBothSides(doc->working_);
    doc->dc_ = front::DeviceContext::Create(*doc->device_, &why);
    if (!doc->dc_) {
        *error = "the driver gave no page surface: " + why;
        return nullptr;
    }
    return doc;
}

PageDocument::~PageDocument() {
    Abandon();
}

bool PageDocument::Start(const std::u16string& documentName, std::string* error,
                         const std::string* port) {
    std::string why;
    if (spooler::StartJob(printer_, documentName, &why, port) == 0) {
        *error = "cannot start the print job: " + why;
        return false;
    }
    // Set before StartDoc, so that if the driver refuses the document, Abandon still drops the
    // spool job.
    jobOpen_ = true;
    if (!dc_->StartDoc(documentName)) {
        *error = "the driver could not start the document";
        return false;
    }
    docOpen_ = true;
    return true;
}

bool PageDocument::StartPage(std::string* error) {
    if (!dc_->StartPage()) {
        *error = "the driver could not start the page";
        return false;
    }
    return true;
}

bool PageDocument::DrawPage(const front::Image& pixels, std::string* error) {
    // The bitmap is drawn at the origin without scaling, so a size even one pixel off is refused.
    if (pixels.Format != BMF_24BPP || pixels.Width != PageWidth() ||
        pixels.Height != PageHeight()) {
        *error = "the page bitmap is not 24-bit of the page's size (" +
                 std::to_string(PageWidth()) + " x " + std::to_string(PageHeight()) + ")";
        return false;
    }
    if (!dc_->DrawImage(0, 0, pixels)) {
        *error = "drawing the page failed";
        return false;
    }
    return true;
}

bool PageDocument::DrawTrack(int track, const std::string& data, std::string* error) {
    // Track 2 with data 123 becomes the text ~2123.
    const std::string text = "~" + std::to_string(track) + data;
    // The result reads in reverse: true means the text was drawn as glyphs, which is the failure.
    if (dc_->Text(0, 0, text, "DejaVu Sans", 24, 0x000000)) {
        *error = "track " + std::to_string(track) +
                 " was printed as text instead of being encoded: the printer has no "
                 "magnetic encoder, or encoding from text is off";
        return false;
    }
    return true;
}

bool PageDocument::SendPage(std::string* error) {
    if (!dc_->SendPage()) {
        *error =
            "the driver could not send the page (error " + std::to_string(EngGetLastError()) + ")";
        return false;
    }
    return true;
}

// jobOpen_ stays set, so after a failure here the spool job can still be abandoned.
bool PageDocument::End(std::string* error) {
    // A document the driver could not end is not aborted on top of that.
    docOpen_ = false;
    if (!dc_->EndDoc()) {
        *error = "the driver could not end the document";
        return false;
    }
    return true;
}

spooler::DeliveryResult PageDocument::Deliver(const std::string* port) {
    // Cleared before delivery, so whatever EndJob reports, the destructor no longer abandons the
    // job.
    jobOpen_ = false;
    // A null port and an empty one differ: only null falls back to the port the job already has.
    return port == nullptr ? spooler::EndJob(printer_) : spooler::EndJob(printer_, *port);
}

std::filesystem::path PageDocument::SpoolFile() const {
    return spooler::CurrentSpoolFile(printer_);
}

void PageDocument::Abandon() {
    if (docOpen_) {
        dc_->EndDoc(ED_ABORTDOC);
        docOpen_ = false;
    }
    if (!jobOpen_) {
        return;
    }
    jobOpen_ = false;
    // The path is fetched while the job is still current, before AbandonJob gives it up.
    const std::filesystem::path spool = spooler::CurrentSpoolFile(printer_);
    spooler::AbandonJob(printer_);
    if (!spool.empty()) {
        // The error_code form does not throw on a failed removal, which matters because the
        // destructor runs this.
        std::error_code ec;
        std::filesystem::remove(spool, ec);
    }
}

} // namespace zephra::pages
