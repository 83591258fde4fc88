// A raw TCP printer for tests: listens on 127.0.0.1 on a free port, takes
// one connection and keeps every byte until the sender closes.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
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
