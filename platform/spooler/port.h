// Printer ports: where a finished job's spool file goes.
//
// - "socket://host:port" (or "socket://host", port 9100; IPv6 hosts in
//   brackets): a raw TCP printer. The file is sent whole and the sending
//   side shut down; the job counts as done once the printer has taken (its
//   TCP layer acknowledged) every byte and then closed, or stayed open for
//   a short while. What the printer sends meanwhile (status bytes) is read
//   and dropped, and never extends the wait: a delivery has an overall
//   deadline, and a printer that stops taking data fails it. A job's bytes
//   go to such a printer while they are written (PrinterStream), and a
//   finished spool file is sent the same way (DeliverFile).
// - an absolute file path. The target is either the old file or the whole
//   job, never half of it: on the spool file's own file system the spool
//   file is renamed over it, elsewhere a copy is written beside the target
//   and renamed over it; either is made durable (fsync) once. A device or
//   pipe that exists is written directly, since it cannot be replaced. The
//   folder must exist (it is never made), and a path under /dev must be an
//   existing device.
// - empty: nothing is sent; the spool file is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zephra::spooler {

struct SocketAddress {
    std::string Host;
    uint16_t Port = 9100;
};

// The host and port of a "socket://" port; nullopt when port is not one.
// *error says what is wrong when it starts with "socket://" but does not
// parse.
std::optional<SocketAddress> ParseSocketPort(const std::string& port, std::string* error);

// Whether a port can be set: a known scheme with a valid host and port
// number, an absolute file path in an existing folder (under /dev an
// existing device), or empty. FALSE and *error saying what is wrong.
bool ValidatePort(const std::string& port, std::string* error);

// How long a raw TCP delivery may take.
struct DeliveryLimits {
    int ConnectMs = 10000; // to connect
    // Without any progress (bytes sent, or bytes the printer acknowledged)
    // for this long the printer counts as lost. A printer may stop reading
    // while it prints a card.
    int StallMs = 60000;
    // Once the printer has every byte: how long to wait for it to close.
    int LingerMs = 5000;
    int DeadlineMs = 30 * 60 * 1000; // the whole delivery
};

// Fault injection on the real port writes: the nth write to a file, device
// or socket port from now (1 = the next) fails with an I/O error. 0 turns
// it off. Counted per process.
void FailPortWrite(unsigned nth);

// A raw TCP printer's connection, open while a job is written so that the
// printer gets the job's bytes as they come. Every wait follows the
// delivery's limits (DeliveryLimits, the deadline counted from Open), and
// what the printer sends is read and dropped all along. The job counts as
// delivered only once Finish has seen the printer acknowledge every byte.
class PrinterStream {
  public:
    // Connects; NULL and *error when no address of the host takes it.
    static std::unique_ptr<PrinterStream> Open(const SocketAddress& address,
                                               const DeliveryLimits& limits, std::string* error);
    // A stream that did not finish is reset (see Reset).
    ~PrinterStream();
    PrinterStream(const PrinterStream&) = delete;
    PrinterStream& operator=(const PrinterStream&) = delete;

    // Hands every byte to the connection, waiting while the printer does
    // not take data (up to the stall limit). FALSE and *error when the
    // printer stopped taking data, closed or the deadline passed; the
    // stream is then broken and every later call fails the same way.
    bool Send(const uint8_t* data, size_t count, std::string* error);
    // Ends the job: the sending side is shut down and the printer must
    // acknowledge every byte. FALSE and *error when it does not.
    bool Finish(std::string* error);
    // Gives the job up: the connection is reset rather than closed, so that
    // the printer sees an aborted connection, not the end of a job.
    void Reset();
    // The bytes handed to the connection so far.
    uint64_t Sent() const { return sent_; }

  private:
    PrinterStream(int fd, SocketAddress address, const DeliveryLimits& limits);
    // Sends the bytes and, with end, shuts the sending side down and waits
    // for the acknowledgement; why says what failed.
    bool Pump(const uint8_t* data, size_t count, bool end, std::string* why);
    bool Failed(const std::string& why, std::string* error);

    int fd_;
    SocketAddress address_;
    DeliveryLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    uint64_t sent_ = 0;
    bool peerClosed_ = false;
    bool done_ = false;
    std::string broken_; // the first failure, once the stream is broken
};

// Sends the file to the port. FALSE and *error (without the spool file's
// name) when the port does not have all of it; the spool file is then as
// it was. A file port may take the spool file itself (it is gone after a
// delivery).
bool DeliverFile(const std::filesystem::path& spoolFile, const std::string& port,
                 std::string* error, const DeliveryLimits& limits = DeliveryLimits{});

} // namespace zephra::spooler
