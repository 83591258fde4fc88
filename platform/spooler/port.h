// Printer ports: where a finished job's spool file goes.
//
// - "socket://host:port" (or "socket://host", port 9100; IPv6 hosts in
//   brackets): a raw TCP printer. The file is sent whole, the sending side
//   is shut down and whatever the printer answers is read and dropped until
//   it closes, so the printer has every byte before the job counts as done.
// - any other text: a file path. The target is either the old file or the
//   whole job, never half of it: on the spool file's own file system the
//   spool file is renamed over it, elsewhere a copy is written beside the
//   target and renamed over it; either is made durable (fsync) once. A
//   device or pipe that exists is written directly, since it cannot be
//   replaced.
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

// Sends the file to the port. FALSE and *error (without the spool file's
// name) when the port does not have all of it; the spool file is then as
// it was. A file port may take the spool file itself (it is gone after a
// delivery).
bool DeliverFile(const std::filesystem::path& spoolFile, const std::string& port,
                 std::string* error);

} // namespace zephra::spooler
