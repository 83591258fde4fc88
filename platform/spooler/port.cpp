// Delivery of a spool file to a file port or a raw TCP printer. Every
// failure is reported with what failed, and a spool file that was not
// delivered is left as it was, so the caller can keep it; a file port on
// the spool file's own file system takes the spool file itself.
#include "platform/spooler/port.h"

#include "platform/base/fault.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSocketScheme = "socket://";
constexpr uint16_t kRawPrinterPort = 9100;
constexpr size_t kCopyPiece = 64 * 1024;
// Once everything is sent, how often to look whether the printer has
// acknowledged it.
constexpr int kAckPollMs = 20;

using Clock = std::chrono::steady_clock;

base::FaultCountdown g_portWriteFault;

// True for the write the fault injection picks; errno is then EIO.
bool ShouldFailPortWrite() {
    if (!g_portWriteFault.Strike()) {
        return false;
    }
    errno = EIO;
    return true;
}

int MsUntil(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Closes a descriptor on every path out of a function.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports the close's own error (writes to a file can
    // fail only here on some file systems).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Reads the spool file in pieces, handing each to take; false (with
// *error) when it cannot be read or take refuses a piece.
template <typename Take> bool ReadInPieces(const fs::path& source, std::string* error, Take take) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        *error = "cannot read the spool file: " + ErrnoText(errno);
        return false;
    }
    std::vector<uint8_t> piece(kCopyPiece);
    for (;;) {
        const ssize_t got = ::read(in.Get(), piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = "cannot read the spool file: " + ErrnoText(errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!take(piece.data(), static_cast<size_t>(got))) {
            return false;
        }
    }
}

// Copies the whole of source into the open descriptor.
bool CopyInto(const fs::path& source, int fd, std::string* error) {
    return ReadInPieces(source, error, [fd, error](const uint8_t* data, size_t count) {
        size_t off = 0;
        while (off < count) {
            const ssize_t n = ShouldFailPortWrite() ? -1 : ::write(fd, data + off, count - off);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *error = ErrnoText(errno);
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    });
}

// Copies the whole of source into an open regular file in the kernel
// (copy_file_range), or through CopyInto where the kernel cannot.
bool CopyFileInto(const fs::path& source, int fd, std::string* error) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        *error = "cannot read the spool file: " + ErrnoText(errno);
        return false;
    }
    for (bool first = true;; first = false) {
        const ssize_t n = ShouldFailPortWrite()
                              ? -1
                              : ::copy_file_range(in.Get(), nullptr, fd, nullptr, 1u << 30, 0);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (first &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                return CopyInto(source, fd, error);
            }
            *error = ErrnoText(errno);
            return false;
        }
    }
}

// The finished spool file becomes the port's file where both lie on one
// file system: made durable (the job's one fsync), given an ordinary file's
// mode and renamed over the target, with no byte copied. FALSE with *error
// empty when the two are on different file systems (the spool file is then
// left as it was), with *error set when the move failed.
bool MoveIntoPlace(const fs::path& spoolFile, const fs::path& target, const fs::path& folder,
                   std::string* error) {
    struct stat spool {};
    struct stat place {};
    if (::stat(spoolFile.c_str(), &spool) != 0 || ::stat(folder.c_str(), &place) != 0 ||
        spool.st_dev != place.st_dev || !S_ISREG(spool.st_mode)) {
        return false;
    }
    Descriptor in(::open(spoolFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0 || ::fsync(in.Get()) != 0 || ::fchmod(in.Get(), 0644) != 0) {
        *error = ErrnoText(errno);
        return false;
    }
    // The move is the delivery's one write to the port.
    if (ShouldFailPortWrite() || ::rename(spoolFile.c_str(), target.c_str()) != 0) {
        *error = ErrnoText(errno);
        ::fchmod(in.Get(), spool.st_mode & 07777);
        return false;
    }
    return true;
}

// Connects with a timeout; -1 and *error when no address of the host takes
// the connection.
int Connect(const SocketAddress& address, int timeoutMs, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(address.Port);
    const int rc = ::getaddrinfo(address.Host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        *error = "cannot find host " + address.Host + ": " + ::gai_strerror(rc);
        return -1;
    }
    std::string last = "no address";
    int connected = -1;
    for (addrinfo* a = list; a != nullptr && connected < 0; a = a->ai_next) {
        Descriptor s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (s.Get() < 0) {
            last = ErrnoText(errno);
            continue;
        }
        if (::connect(s.Get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last = ErrnoText(errno);
                continue;
            }
            pollfd p{s.Get(), POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            if (ready <= 0) {
                last = ready == 0 ? "connection timed out" : ErrnoText(errno);
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                last = ErrnoText(soError);
                continue;
            }
        }
        // The socket stays non-blocking: delivery waits in poll, so that it
        // can read what the printer says while it sends.
        connected = s.Release();
    }
    ::freeaddrinfo(list);
    if (connected < 0) {
        *error = "cannot connect to " + address.Host + ":" + service + ": " + last;
    }
    return connected;
}

// Bytes sent and not yet acknowledged by the printer (the end of the
// stream included once the sending side is shut down); -1 when unknown.
int Unacknowledged(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

} // namespace

std::unique_ptr<PrinterStream> PrinterStream::Open(const SocketAddress& address,
                                                   const DeliveryLimits& limits,
                                                   std::string* error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.DeadlineMs);
    const int fd = Connect(address, std::min(limits.ConnectMs, limits.DeadlineMs), error);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<PrinterStream> stream(new PrinterStream(fd, address, limits));
    stream->deadline_ = deadline;
    return stream;
}

PrinterStream::PrinterStream(int fd, SocketAddress address, const DeliveryLimits& limits)
    : fd_(fd), address_(std::move(address)), limits_(limits) {}

PrinterStream::~PrinterStream() {
    Reset();
}

void PrinterStream::Reset() {
    if (fd_ < 0) {
        return;
    }
    if (!done_) {
        // A close would end the stream as a finished job ends; a reset
        // tells the printer that what it got is not a whole job.
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd_);
    fd_ = -1;
}

bool PrinterStream::Failed(const std::string& why, std::string* error) {
    broken_ =
        "sending to " + address_.Host + ":" + std::to_string(address_.Port) + " failed: " + why;
    *error = broken_;
    Reset();
    return false;
}

bool PrinterStream::Send(const uint8_t* data, size_t count, std::string* error) {
    if (!broken_.empty() || fd_ < 0) {
        *error = broken_.empty() ? "the connection to the printer is closed" : broken_;
        return false;
    }
    std::string why;
    return Pump(data, count, false, &why) || Failed(why, error);
}

bool PrinterStream::Finish(std::string* error) {
    if (!broken_.empty() || fd_ < 0) {
        *error = broken_.empty() ? "the connection to the printer is closed" : broken_;
        return false;
    }
    std::string why;
    if (!Pump(nullptr, 0, true, &why)) {
        return Failed(why, error);
    }
    done_ = true;
    Reset();
    return true;
}

// Whatever the printer sends is read and dropped all along, so that a
// printer waiting to send its status is never stuck, and none of it
// restarts a wait: every wait is bounded by the stall limit and the
// deadline. The stall limit counts from the moment there are bytes to give
// (the time the job takes to draw between two pieces is not the printer's).
bool PrinterStream::Pump(const uint8_t* data, size_t count, bool end, std::string* why) {
    size_t sent = 0;
    bool shut = false;
    int queued = -1;
    Clock::time_point progress = Clock::now(), shutAt{};
    uint8_t scratch[4096];
    for (;;) {
        if (sent == count && !end) {
            return true;
        }
        if (sent == count && !shut) {
            if (::shutdown(fd_, SHUT_WR) != 0) {
                *why = ErrnoText(errno);
                return false;
            }
            shut = true;
            shutAt = progress = Clock::now();
        }
        if (shut) {
            // Where the count cannot be had, the sent bytes count as taken.
            const int now = std::max(Unacknowledged(fd_), 0);
            if (now != queued) {
                if (queued >= 0 && now < queued) {
                    progress = Clock::now();
                }
                queued = now;
            }
            if (queued == 0 && (peerClosed_ || MsUntil(shutAt + std::chrono::milliseconds(
                                                                    limits_.LingerMs)) == 0)) {
                return true;
            }
        }
        const auto stallAt = progress + std::chrono::milliseconds(limits_.StallMs);
        if (MsUntil(deadline_) == 0) {
            *why = "the printer took longer than the " + std::to_string(limits_.DeadlineMs / 1000) +
                   " s a delivery may take";
            return false;
        }
        if (MsUntil(stallAt) == 0) {
            *why = shut ? "the printer did not take the whole job (" + std::to_string(queued) +
                              " bytes not acknowledged)"
                        : std::string("the printer stopped taking data");
            return false;
        }
        pollfd p{fd_, static_cast<short>((peerClosed_ ? 0 : POLLIN) | (shut ? 0 : POLLOUT)), 0};
        int wait = std::min(MsUntil(deadline_), MsUntil(stallAt));
        if (shut) {
            wait = std::min(wait, kAckPollMs);
        }
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            *why = ErrnoText(errno);
            return false;
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0) {
                if (!shut) {
                    *why = "the printer closed the connection before it had the whole job";
                    return false;
                }
                peerClosed_ = true;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                *why = ErrnoText(errno);
                return false;
            }
        }
        if (!shut && (p.revents & POLLOUT) && sent < count) {
            const ssize_t n = ShouldFailPortWrite() ? -1
                                                    : ::send(fd_, data + sent, count - sent,
                                                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                sent_ += static_cast<uint64_t>(n);
                progress = Clock::now();
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                *why = ErrnoText(errno);
                return false;
            }
        }
    }
}

namespace {

// A finished spool file goes to a raw TCP printer as a job written while
// it streams would: piece by piece, then the end and its acknowledgement.
bool DeliverToSocket(const fs::path& spoolFile, const SocketAddress& address,
                     const DeliveryLimits& limits, std::string* error) {
    const std::unique_ptr<PrinterStream> stream = PrinterStream::Open(address, limits, error);
    if (!stream) {
        return false;
    }
    return ReadInPieces(spoolFile, error,
                        [&stream, error](const uint8_t* data, size_t count) {
                            return stream->Send(data, count, error);
                        }) &&
           stream->Finish(error);
}

// A file port that can be written: absolute, in an existing folder, not a
// folder itself, and under /dev only an existing device.
bool CheckFilePort(const std::string& port, std::string* error) {
    const fs::path target(port);
    if (!target.is_absolute()) {
        *error = "the port " + port +
                 " is not an absolute path (a file port must not depend on the current folder)";
        return false;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "the port " + port + " is a folder";
        return false;
    }
    const fs::path normal = target.lexically_normal();
    if (normal.string().rfind("/dev/", 0) == 0 &&
        !(exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
                     S_ISSOCK(st.st_mode)))) {
        *error = "the port " + port +
                 (exists ? " is not a device" : " names no device (a port under /dev must exist)");
        return false;
    }
    const fs::path folder = normal.parent_path();
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) {
        *error = "the folder " + folder.string() + " of the port " + port + " does not exist";
        return false;
    }
    if (!S_ISDIR(fst.st_mode)) {
        *error = "the port " + port + " lies under " + folder.string() + ", which is not a folder";
        return false;
    }
    return true;
}

bool ValidHostName(const std::string& host) {
    if (host.size() > 253 || host.front() == '-' || host.front() == '.') {
        return false;
    }
    for (char c : host) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_')) {
            return false;
        }
    }
    return true;
}

bool DeliverToFile(const fs::path& spoolFile, const fs::path& target, std::string* error) {
    const std::string name = target.string();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = "the port " + name + " is a folder";
            return false;
        }
        // A device or pipe: it cannot be replaced, only written.
        Descriptor out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        std::string why;
        if (out.Get() < 0) {
            *error = "cannot open " + name + ": " + ErrnoText(errno);
            return false;
        }
        if (!CopyInto(spoolFile, out.Get(), &why) || !out.Close()) {
            *error = "writing " + name + " failed: " + (why.empty() ? ErrnoText(errno) : why);
            return false;
        }
        return true;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    std::string moved;
    if (MoveIntoPlace(spoolFile, target, folder, &moved)) {
        return true;
    }
    if (!moved.empty()) {
        *error = "writing " + name + " failed: " + moved;
        return false;
    }
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor out(::mkstemp(temp.data()));
    if (out.Get() < 0) {
        *error = "cannot write in " + folder.string() + ": " + ErrnoText(errno);
        return false;
    }
    std::string why;
    bool ok = CopyFileInto(spoolFile, out.Get(), &why);
    if (ok && ::fsync(out.Get()) != 0) {
        why = ErrnoText(errno);
        ok = false;
    }
    if (ok) {
        // mkstemp makes the file private; a port file is an ordinary one.
        ::fchmod(out.Get(), 0644);
    }
    if (ok && !out.Close()) {
        why = ErrnoText(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        why = ErrnoText(errno);
        ok = false;
    }
    if (!ok) {
        out.Reset();
        ::unlink(temp.c_str());
        *error = "writing " + name + " failed: " + why;
    }
    return ok;
}

} // namespace

std::optional<SocketAddress> ParseSocketPort(const std::string& port, std::string* error) {
    if (port.compare(0, kSocketScheme.size(), kSocketScheme) != 0) {
        return std::nullopt;
    }
    const std::string rest = port.substr(kSocketScheme.size());
    SocketAddress address;
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            *error = "the port " + port + " has no closing ] after its address";
            return std::nullopt;
        }
        address.Host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                *error = "the port " + port + " has text after its address";
                return std::nullopt;
            }
            portText = after.substr(1);
            if (portText.empty()) {
                *error = "the port " + port + " has no port number after the colon";
                return std::nullopt;
            }
        }
    } else {
        const size_t colon = rest.find(':');
        address.Host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
            if (portText.empty()) {
                *error = "the port " + port + " has no port number after the colon";
                return std::nullopt;
            }
        }
    }
    if (address.Host.empty()) {
        *error = "the port " + port + " names no host";
        return std::nullopt;
    }
    const bool bracketed = rest[0] == '[';
    in6_addr v6{};
    if (bracketed ? ::inet_pton(AF_INET6, address.Host.c_str(), &v6) != 1
                  : !ValidHostName(address.Host)) {
        *error = "the port " + port + " has no valid host name or address";
        return std::nullopt;
    }
    address.Port = kRawPrinterPort;
    if (!portText.empty()) {
        unsigned long value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9' || value > 65535) {
                *error = "the port " + port + " has no port number 1 to 65535";
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value == 0 || value > 65535) {
            *error = "the port " + port + " has no port number 1 to 65535";
            return std::nullopt;
        }
        address.Port = static_cast<uint16_t>(value);
    }
    return address;
}

void FailPortWrite(unsigned nth) {
    g_portWriteFault.Arm(nth);
}

bool ValidatePort(const std::string& port, std::string* error) {
    if (port.empty()) {
        return true;
    }
    std::string parseError;
    if (ParseSocketPort(port, &parseError)) {
        return true;
    }
    if (!parseError.empty()) {
        *error = parseError;
        return false;
    }
    if (const size_t scheme = port.find("://"); scheme != std::string::npos) {
        *error = "the port " + port + " has the unknown scheme " + port.substr(0, scheme + 3) +
                 " (a port is socket://host[:port] or an absolute file path)";
        return false;
    }
    return CheckFilePort(port, error);
}

bool DeliverFile(const fs::path& spoolFile, const std::string& port, std::string* error,
                 const DeliveryLimits& limits) {
    std::string parseError;
    if (const auto address = ParseSocketPort(port, &parseError)) {
        return DeliverToSocket(spoolFile, *address, limits, error);
    }
    if (!parseError.empty()) {
        *error = parseError;
        return false;
    }
    if (port.empty()) {
        *error = "the printer has no port";
        return false;
    }
    // A port stored before ports were checked is checked here: no folder is
    // made for it and no file appears under /dev.
    if (!ValidatePort(port, error)) {
        return false;
    }
    return DeliverToFile(spoolFile, fs::path(port), error);
}

} // namespace zephra::spooler
