// zephra jobs: a job whose delivery failed is kept with a record of when,
// which printer and why; it can be listed, sent again and purged.
#include "tests/tools/print/tool_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zephra::test {
namespace {

// A loopback port nothing listens on: bound for a moment, then closed.
int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

TEST_F(PrintTool, KeptJobsAreListedSentAgainAndPurged) {
    const std::string port = "socket://127.0.0.1:" + std::to_string(ClosedPort());
    ASSERT_EQ(Zephra({"printer", "add", "Offline", "--port", port}).Status, 0);
    const fs::path later = root_.Path() / "later.prn";
    ASSERT_EQ(Zephra({"printer", "add", "Later", "--port", later.string()}).Status, 0);

    ToolResult r = Zephra({"--printer", "Offline", "print", Example("front.png").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("zephra jobs resend 1"), std::string::npos) << r.Err;
    r = Zephra({"jobs", "list"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("job 1  "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("printer \"Offline\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("UTC"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("not delivered"), std::string::npos) << r.Out;

    // Sent again to another printer: the port gets the whole job, the
    // job is no longer kept.
    const fs::path spool = root_.Path() / "root" / "spool" / "1.spl";
    const std::string bytes = ReadAll(spool);
    ASSERT_FALSE(bytes.empty());
    r = Zephra({"--printer", "Later", "jobs", "resend", "1"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(ReadAll(later) == bytes);
    EXPECT_FALSE(fs::exists(spool));
    EXPECT_NE(Zephra({"jobs", "list"}).Out.find("no kept jobs"), std::string::npos);
    // Sending to its own printer, still offline, keeps it.
    ASSERT_NE(Zephra({"--printer", "Offline", "print", Example("front.png").string()}).Status, 0);
    r = Zephra({"jobs", "resend", "2"});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("still kept"), std::string::npos) << r.Err;
    EXPECT_NE(Zephra({"jobs", "resend", "9"}).Err.find("no kept job 9"), std::string::npos);

    // A spool file without a record is listed, and purged only with --all.
    std::ofstream(root_.Path() / "root" / "spool" / "7.spl") << "left over";
    r = Zephra({"jobs", "list"});
    EXPECT_NE(r.Out.find("job 7"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("no delivery record"), std::string::npos) << r.Out;
    r = Zephra({"jobs", "purge"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("removed 1 kept job; 1 spool file without a delivery record left"),
              std::string::npos)
        << r.Out;
    r = Zephra({"jobs", "purge", "--all"});
    EXPECT_NE(r.Out.find("removed 1 kept job"), std::string::npos) << r.Out;
    EXPECT_NE(Zephra({"jobs", "list"}).Out.find("no kept jobs"), std::string::npos);
}

} // namespace
} // namespace zephra::test
