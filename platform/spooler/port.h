// Printer ports: where a finished job's spool file goes.
//
// - "socket://host:port" (or "socket://host", port 9100; IPv6 hosts in
//   brackets): a raw TCP printer. The file is sent whole and the sending
//   side shut down; the job counts as done once the printer has taken (its
//   TCP layer acknowledged) every byte and then closed, or stayed open for
//   a short while. What the printer sends meanwhile (status bytes) is read
//   and dropped, and never extends the wait: a delivery has an overall
//   deadline, and a printer that stops taking data fails it.
// - an absolute file path. The target is either the old file or the whole
//   job, never half of it: on the spool file's own file system the spool
//   file is renamed over it, elsewhere a copy is written beside the target
//   and renamed over it; either is made durable (fsync) once. A device or
//   pipe that exists is written directly, since it cannot be replaced. The
//   folder must exist (it is never made), and a path under /dev must be an
//   existing device.
// - empty: nothing is sent; the spool file is kept.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Sends the file to the port. FALSE and *error (without the spool file's
// name) when the port does not have all of it; the spool file is then as
// it was. A file port may take the spool file itself (it is gone after a
// delivery).
bool DeliverFile(const std::filesystem::path& spoolFile, const std::string& port,
                 std::string* error, const DeliveryLimits& limits = DeliveryLimits{});

} // namespace zephra::spooler
