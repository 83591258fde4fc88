// A raw TCP printer for tests: listens on 127.0.0.1 on a free port, takes
// one connection and keeps every byte until the sender closes.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zephra::test {

// A TCP socket bound to a free port on 127.0.0.1, and that port.
inline int BindLoopback(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// The one connection a test printer takes, or -1 when none comes within a
// few seconds (so that a test that never connects still ends).
inline int AcceptOne(int listening) {
    pollfd p{listening, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) {
        return -1;
    }
    return ::accept(listening, nullptr, nullptr);
}

class TcpListener {
  public:
    TcpListener() {
        fd_ = BindLoopback(&port_);
        ::listen(fd_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TcpListener() {
        Wait();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    // Waits for the connection to end and returns what came.
    const std::vector<uint8_t>& Received() {
        Wait();
        return received_;
    }

  private:
    void Serve() {
        const int c = AcceptOne(fd_);
        if (c < 0) {
            return;
        }
        uint8_t buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received_.insert(received_.end(), buffer, buffer + n);
        }
        ::close(c);
    }
    void Wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<uint8_t> received_;
};

// A raw TCP printer that reads as it is told: all it gets, slowly, up to a
// number of bytes and then goes away, or never. It keeps what it read and
// how the sender ended: an orderly end of stream (a finished job) or a
// reset.
class ScriptedPrinter {
  public:
    enum class Reads {
        All,        // as fast as it can
        Slowly,     // 16 KB then a pause, again and again
        CloseAfter, // closes (unread bytes and all) once it has Limit bytes
        Never,      // accepts and never reads, until the test ends (8 s at most)
    };
    explicit ScriptedPrinter(Reads how, size_t limit = 0, int pauseMs = 2)
        : how_(how), limit_(limit), pauseMs_(pauseMs) {
        fd_ = BindLoopback(&port_);
        ::listen(fd_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedPrinter() {
        stop_ = true;
        // Wakes a wait for a connection that never came.
        ::shutdown(fd_, SHUT_RDWR);
        Wait();
        ::close(fd_);
    }
    ScriptedPrinter(const ScriptedPrinter&) = delete;
    ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;

    std::string Port() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // What came so far, while the connection lasts.
    size_t ReceivedSoFar() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    // Waits for the connection to end; what came.
    std::vector<uint8_t> Received() {
        Wait();
        return received_;
    }
    // Whether a sender connected.
    bool Connected() const { return connected_; }
    // Whether the sender ended with an orderly end of stream (after
    // Received).
    bool EndedCleanly() {
        Wait();
        return cleanEnd_;
    }

  private:
    void Serve() {
        const int c = AcceptOne(fd_);
        if (c < 0) {
            return;
        }
        connected_ = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        std::vector<uint8_t> buffer(how_ == Reads::Slowly ? 16384 : 65536);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            if (how_ == Reads::Never) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            size_t want = buffer.size();
            if (how_ == Reads::CloseAfter) {
                std::lock_guard lock(mutex_);
                want = std::min(want, limit_ - received_.size());
                if (want == 0) {
                    break;
                }
            }
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) {
                continue;
            }
            const ssize_t n = ::recv(c, buffer.data(), want, 0);
            if (n <= 0) {
                cleanEnd_ = n == 0;
                break;
            }
            {
                std::lock_guard lock(mutex_);
                received_.insert(received_.end(), buffer.begin(), buffer.begin() + n);
            }
            if (how_ == Reads::Slowly) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
            }
        }
        ::close(c);
    }
    void Wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    Reads how_;
    size_t limit_;
    int pauseMs_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::mutex mutex_;
    std::vector<uint8_t> received_;
    bool cleanEnd_ = false;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
  public:
    RefusingPort() { fd_ = BindLoopback(&port_); }
    ~RefusingPort() { ::close(fd_); }
    uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace zephra::test
