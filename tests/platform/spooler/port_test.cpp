// Reading a "socket://" port.
#include "platform/spooler/port.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zephra::test
