// A printer for tests that look at what a driver writes: a fresh root with
// one printer (no driver files needed), its handle open, and a recording
// sink on the handle that keeps every write as its own record and can fail
// or shorten the Nth one. Also a printable form of byte streams for failure
// messages.
#pragma once

#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/sink.h"
#include "tests/support/root_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zephra::test {

// Bytes as text: printable ASCII as it is, everything else as \xNN.
inline std::string Printable(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}
inline std::string Printable(const std::string& bytes) {
    return Printable(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline std::vector<uint8_t> BytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class SpoolRecorder {
  public:
    explicit SpoolRecorder(const std::string& printer = "Zephra", const std::string& port = "")
        : name_(printer) {
        std::string error;
        const spooler::PrinterRecord record{printer, port, spooler::kDriverName, {}, false};
        EXPECT_TRUE(root_.Store().AddPrinter(record, &error)) << error;
        handle_ = spooler::OpenPrinterHandle(printer);
        EXPECT_NE(handle_, nullptr);
        spooler::InstallSink(handle_, &sink_);
    }
    ~SpoolRecorder() {
        spooler::InstallSink(handle_, nullptr);
        spooler::ClosePrinterHandle(handle_);
    }
    SpoolRecorder(const SpoolRecorder&) = delete;
    SpoolRecorder& operator=(const SpoolRecorder&) = delete;

    HANDLE Handle() const { return handle_; }
    spooler::RecordingSink& Sink() { return sink_; }
    TempRoot& Root() { return root_; }
    const std::string& PrinterName() const { return name_; }

    std::vector<uint8_t> Bytes() const { return sink_.Bytes(); }
    // Each write as a string, for comparing how a stream was cut.
    std::vector<std::string> Writes() const {
        std::vector<std::string> out;
        for (const auto& r : sink_.Records()) {
            out.emplace_back(r.Bytes.begin(), r.Bytes.end());
        }
        return out;
    }

    void SetData(const std::string& value, const spooler::DataValue& data) {
        EXPECT_TRUE(root_.Store().SetData(name_, value, data));
    }
    // A REG_SZ value: the text's UTF-16 characters and, unless told not to,
    // the terminator.
    void SetText(const std::string& value, const std::u16string& text, bool terminated = true) {
        spooler::DataValue v{spooler::kRegSz, {}};
        for (char16_t c : text) {
            v.Data.push_back(static_cast<uint8_t>(c & 0xFF));
            v.Data.push_back(static_cast<uint8_t>(c >> 8));
        }
        if (terminated) {
            v.Data.push_back(0);
            v.Data.push_back(0);
        }
        SetData(value, v);
    }

  private:
    TempRoot root_;
    std::string name_;
    HANDLE handle_ = nullptr;
    spooler::RecordingSink sink_;
};

} // namespace zephra::test
