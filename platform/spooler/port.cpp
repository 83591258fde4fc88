// Delivery of a spool file to a file port or a raw TCP printer. Every
// failure is reported with what failed, and a spool file that was not
// delivered is left as it was, so the caller can keep it; a file port on
// the spool file's own file system takes the spool file itself.
#include "platform/spooler/port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSocketScheme = "socket://";
constexpr uint16_t kRawPrinterPort = 9100;
constexpr int kConnectTimeoutMs = 10000;
// A printer may stop reading while it prints a card; a send that makes no
// progress for this long counts as a lost printer.
constexpr int kSendTimeoutMs = 60000;
// After the job is sent, how long to wait for the printer to close before
// closing anyway (the bytes are with it by then).
constexpr int kLingerTimeoutMs = 5000;
constexpr size_t kCopyPiece = 64 * 1024;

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

// Copies the whole of source into the open descriptor through send (when
// isSocket) or write.
bool CopyInto(const fs::path& source, int fd, bool isSocket, std::string* error) {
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
        size_t off = 0;
        while (off < static_cast<size_t>(got)) {
            const ssize_t n =
                isSocket
                    ? ::send(fd, piece.data() + off, static_cast<size_t>(got) - off, MSG_NOSIGNAL)
                    : ::write(fd, piece.data() + off, static_cast<size_t>(got) - off);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *error = (errno == EAGAIN || errno == EWOULDBLOCK)
                             ? std::string("the printer stopped taking data")
                             : ErrnoText(errno);
                return false;
            }
            off += static_cast<size_t>(n);
        }
    }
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
        const ssize_t n = ::copy_file_range(in.Get(), nullptr, fd, nullptr, 1u << 30, 0);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (first &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                return CopyInto(source, fd, false, error);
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
    if (::rename(spoolFile.c_str(), target.c_str()) != 0) {
        *error = ErrnoText(errno);
        ::fchmod(in.Get(), spool.st_mode & 07777);
        return false;
    }
    return true;
}

// Connects with a timeout; -1 and *error when no address of the host takes
// the connection.
int Connect(const SocketAddress& address, std::string* error) {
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
                ready = ::poll(&p, 1, kConnectTimeoutMs);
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
        // From here on plain blocking I/O with timeouts.
        const int flags = ::fcntl(s.Get(), F_GETFL);
        ::fcntl(s.Get(), F_SETFL, flags & ~O_NONBLOCK);
        timeval tv{kSendTimeoutMs / 1000, 0};
        ::setsockopt(s.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        connected = s.Release();
    }
    ::freeaddrinfo(list);
    if (connected < 0) {
        *error = "cannot connect to " + address.Host + ":" + service + ": " + last;
    }
    return connected;
}

// Waits for the printer to close its side, dropping what it sends.
void Linger(int fd) {
    uint8_t scratch[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kLingerTimeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

bool DeliverToSocket(const fs::path& spoolFile, const SocketAddress& address, std::string* error) {
    Descriptor s(Connect(address, error));
    if (s.Get() < 0) {
        return false;
    }
    std::string why;
    if (!CopyInto(spoolFile, s.Get(), true, &why)) {
        *error =
            "sending to " + address.Host + ":" + std::to_string(address.Port) + " failed: " + why;
        return false;
    }
    if (::shutdown(s.Get(), SHUT_WR) != 0) {
        *error = "sending to " + address.Host + ":" + std::to_string(address.Port) +
                 " failed: " + ErrnoText(errno);
        return false;
    }
    Linger(s.Get());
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
        if (!CopyInto(spoolFile, out.Get(), false, &why) || !out.Close()) {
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

bool DeliverFile(const fs::path& spoolFile, const std::string& port, std::string* error) {
    std::string parseError;
    if (const auto address = ParseSocketPort(port, &parseError)) {
        return DeliverToSocket(spoolFile, *address, error);
    }
    if (!parseError.empty()) {
        *error = parseError;
        return false;
    }
    if (port.empty()) {
        *error = "the printer has no port";
        return false;
    }
    return DeliverToFile(spoolFile, fs::path(port), error);
}

} // namespace zephra::spooler
