// Ports: reading a "socket://" port, checking a port when it is set, and
// raw TCP deliveries to printers that talk, stall or never read.
#include "platform/spooler/port.h"
#include "tests/platform/spooler/listener.h"
#include "tests/support/root_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zephra::test {
namespace {

TEST(SocketPortTest, Parse) {
    const struct {
        const char* Name;
        const char* Port;
        bool IsSocket;
        const char* Host;
        uint16_t Number;
        bool Error; // a "socket://" port that does not parse
    } rows[] = {
        {"host-and-port", "socket://printer.local:9101", true, "printer.local", 9101, false},
        {"default-port", "socket://10.0.0.7", true, "10.0.0.7", 9100, false},
        {"ipv6", "socket://[::1]:631", true, "::1", 631, false},
        {"ipv6-default-port", "socket://[fe80::1]", true, "fe80::1", 9100, false},
        {"highest-port", "socket://h:65535", true, "h", 65535, false},
        {"file-path", "/var/spool/card.prn", false, "", 0, false},
        {"empty", "", false, "", 0, false},
        {"no-host", "socket://:9100", false, "", 0, true},
        {"nothing-after-scheme", "socket://", false, "", 0, true},
        {"colon-without-port", "socket://h:", false, "", 0, true},
        {"port-0", "socket://h:0", false, "", 0, true},
        {"port-too-big", "socket://h:65536", false, "", 0, true},
        {"port-far-too-big", "socket://h:99999999999999999999", false, "", 0, true},
        {"port-not-a-number", "socket://h:91a", false, "", 0, true},
        {"path-after-port", "socket://h:9100/x", false, "", 0, true},
        {"ipv6-unclosed", "socket://[::1:9100", false, "", 0, true},
        {"ipv6-text-after", "socket://[::1]x", false, "", 0, true},
        {"port-negative", "socket://127.0.0.1:-1", false, "", 0, true},
        {"port-five-nines", "socket://127.0.0.1:99999", false, "", 0, true},
        {"space-in-host", "socket://my printer:9100", false, "", 0, true},
        {"ipv6-not-an-address", "socket://[printer]:9100", false, "", 0, true},
    };
    for (const auto& row : rows) {
        std::string error;
        const auto got = spooler::ParseSocketPort(row.Port, &error);
        EXPECT_EQ(got.has_value(), row.IsSocket) << row.Name;
        EXPECT_EQ(!error.empty(), row.Error) << row.Name << ": " << error;
        if (got && row.IsSocket) {
            EXPECT_EQ(got->Host, row.Host) << row.Name;
            EXPECT_EQ(got->Port, row.Number) << row.Name;
        }
    }
}

TEST(PortTest, APortIsCheckedWhenItIsSet) {
    TempRoot root;
    namespace fs = std::filesystem;
    const fs::path here = root.Path();
    std::ofstream(here / "file") << "x";
    const struct {
        const char* Name;
        std::string Port;
        const char* Message; // empty: valid
    } rows[] = {
        {"empty", "", ""},
        {"socket", "socket://127.0.0.1:9100", ""},
        {"socket-name", "socket://card-printer.local", ""},
        {"file-in-existing-folder", (here / "card.prn").string(), ""},
        {"existing-file", (here / "file").string(), ""},
        {"device", "/dev/null", ""},
        {"port-too-big", "socket://127.0.0.1:99999", "1 to 65535"},
        {"port-negative", "socket://127.0.0.1:-1", "1 to 65535"},
        {"no-host", "socket://", "names no host"},
        {"unknown-scheme", "tcp://127.0.0.1:9100", "unknown scheme tcp://"},
        {"relative", "card.prn", "not an absolute path"},
        {"relative-folder", "out/card.prn", "not an absolute path"},
        {"missing-folder", (here / "no" / "such" / "card.prn").string(), "does not exist"},
        {"folder", here.string(), "is a folder"},
        {"under-a-file", (here / "file" / "card.prn").string(), "not a folder"},
        {"missing-device", "/dev/zephra-no-such-printer", "names no device"},
    };
    for (const auto& row : rows) {
        std::string error;
        const bool ok = spooler::ValidatePort(row.Port, &error);
        EXPECT_EQ(ok, *row.Message == 0) << row.Name << ": " << error;
        EXPECT_NE(error.find(row.Message), std::string::npos) << row.Name << ": " << error;
        if (!ok) {
            // Delivery to such a port, stored before ports were checked,
            // fails the same way and creates nothing.
            std::ofstream(here / "job.spl") << "job";
            std::string why;
            EXPECT_FALSE(spooler::DeliverFile(here / "job.spl", row.Port, &why)) << row.Name;
        }
    }
    EXPECT_FALSE(fs::exists(here / "no"));
    EXPECT_FALSE(fs::exists("/dev/zephra-no-such-printer"));
}

// A printer that accepts and then does one of a few unhelpful things.
class AwkwardPrinter {
  public:
    enum class Behaviour {
        NeverReads, // accepts, never reads, never closes
        Chatters,   // reads everything, sends a status byte every 20 ms, never closes
    };
    explicit AwkwardPrinter(Behaviour behaviour) : behaviour_(behaviour) {
        fd_ = BindLoopback(&port_);
        ::listen(fd_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~AwkwardPrinter() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Port() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // What came before the sender's end of stream, once that came (or
    // after 2 s).
    size_t Received() const {
        for (int i = 0; i < 100 && !sawEnd_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return received_;
    }

  private:
    void Serve() {
        const int c = AcceptOne(fd_);
        if (c < 0) {
            return;
        }
        // Ends by itself after 8 s at the latest, so that a delivery that
        // waits for it to close still ends (and is seen to be too slow).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        uint8_t buffer[65536];
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            if (behaviour_ == Behaviour::Chatters) {
                const ssize_t n = ::recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    received_ += static_cast<size_t>(n);
                } else if (n == 0) {
                    sawEnd_ = true;
                }
                const uint8_t status = 0x06;
                ::send(c, &status, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(c);
    }

    Behaviour behaviour_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> received_{0};
    std::atomic<bool> sawEnd_{false};
};

TEST(PortTest, RawDeliveryEndsInTimeWhateverThePrinterDoes) {
    TempRoot root;
    const auto spool = root.Path() / "job.spl";
    // More than the two sides' socket buffers hold untaken.
    std::ofstream(spool, std::ios::binary) << std::string(4 << 20, 'x');
    spooler::DeliveryLimits limits;
    limits.StallMs = 700;
    limits.LingerMs = 300;
    limits.DeadlineMs = 4000;
    {
        // Status bytes neither hold the job nor count against it.
        AwkwardPrinter printer(AwkwardPrinter::Behaviour::Chatters);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_TRUE(spooler::DeliverFile(spool, printer.Port(), &error, limits)) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(printer.Received(), size_t{4} << 20);
    }
    {
        // A printer that never reads has not printed the job.
        AwkwardPrinter printer(AwkwardPrinter::Behaviour::NeverReads);
        std::string error;
        EXPECT_FALSE(spooler::DeliverFile(spool, printer.Port(), &error, limits));
        EXPECT_NE(error.find("the printer"), std::string::npos) << error;
    }
    {
        // Nor has one that never reads a job small enough to sit in the
        // sender's buffers.
        std::ofstream(spool, std::ios::binary | std::ios::trunc) << std::string(600000, 'y');
        AwkwardPrinter printer(AwkwardPrinter::Behaviour::NeverReads);
        std::string error;
        EXPECT_FALSE(spooler::DeliverFile(spool, printer.Port(), &error, limits));
        EXPECT_NE(error.find("not acknowledged"), std::string::npos) << error;
    }
}

} // namespace
} // namespace zephra::test
