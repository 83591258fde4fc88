// Whole jobs through CUPS: the test starts its own cupsd (its own
// configuration folder, 127.0.0.1 on a free port, files allowed as
// devices, no browsing), adds queues with zephra cups add, prints with
// lp -h 127.0.0.1:PORT and reads every job's stream back. cupsd is stopped
// at the end; nothing of the machine's CUPS is used or changed.
//
// Run as root, cupsd runs filters as lp, as an installed CUPS does: the
// test root must then be readable by lp, which zephra cups add sees to.
// Run as another user, cupsd and its filters run as that user.
#include "tests/support/root_fixture.h"
#include "tests/tools/cups/cups_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(s);
    return port;
}

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A cupsd of the test's own. Start() says why it cannot run, or "".
class PrivateCupsd {
  public:
    std::string Start(const fs::path& folder) {
        for (const char* program : {"cupsd", "lp", "lpadmin", "lpstat"}) {
            if (FindProgram(program).empty()) {
                return std::string(program) +
                       " is not installed (Debian packages cups, cups-client)";
            }
        }
        const fs::path system = "/usr/lib/cups";
        for (const char* filter : {"pdftopdf", "gstoraster", "imagetoraster"}) {
            if (!fs::exists(system / "filter" / filter)) {
                return std::string("CUPS's filter ") + filter +
                       " is missing (Debian packages cups-filters, ghostscript)";
            }
        }
        if (::geteuid() == 0 && ::getpwnam("lp") == nullptr) {
            return "running as root, cupsd runs filters as lp, and there is no user lp";
        }
        folder_ = folder;
        port_ = FreePort();
        const fs::path bin = folder / "serverbin";
        for (const char* d : {"conf", "spool/tmp", "cache", "state", "log", "serverbin/filter"}) {
            fs::create_directories(folder / d);
        }
        // CUPS's own programs, with our filter folder in place of theirs.
        for (const char* d : {"backend", "cgi-bin", "daemon", "driver", "monitor", "notifier"}) {
            if (fs::exists(system / d)) {
                fs::create_directory_symlink(system / d, bin / d);
            }
        }
        for (const auto& f : fs::directory_iterator(system / "filter")) {
            fs::create_symlink(f.path(), bin / "filter" / f.path().filename());
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                fs::permissions(entry.path(), fs::perms(0755));
            }
        }
        fs::permissions(folder, fs::perms(0755));
        std::ofstream(folder / "conf/cups-files.conf")
            << "ServerRoot " << (folder / "conf").string() << "\n"
            << "ServerBin " << bin.string() << "\n"
            << "DataDir /usr/share/cups\n"
            << "RequestRoot " << (folder / "spool").string() << "\n"
            << "TempDir " << (folder / "spool/tmp").string() << "\n"
            << "CacheDir " << (folder / "cache").string() << "\n"
            << "StateDir " << (folder / "state").string() << "\n"
            << "ErrorLog " << (folder / "log/error_log").string() << "\n"
            << "AccessLog " << (folder / "log/access_log").string() << "\n"
            << "PageLog " << (folder / "log/page_log").string() << "\n"
            << "FileDevice Yes\n";
        // Anyone on the loopback may do anything: the server lives as long
        // as the test and listens nowhere else.
        std::ofstream(folder / "conf/cupsd.conf")
            << "Listen 127.0.0.1:" << port_ << "\n"
            << "Browsing No\nBrowseLocalProtocols none\nWebInterface No\nLogLevel debug\n"
            // The jobs are found in the log, which must not be rotated away.
            << "MaxLogSize 0\n"
            << "DefaultAuthType None\n"
            << "<Location />\nOrder allow,deny\nAllow 127.0.0.1\n</Location>\n"
            << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow 127.0.0.1\n</Limit>\n"
            << "</Policy>\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string conf = (folder / "conf/cupsd.conf").string();
            const std::string files = (folder / "conf/cups-files.conf").string();
            const std::string cupsd = FindProgram("cupsd");
            const int log = ::open((folder / "log/cupsd.out").c_str(), O_WRONLY | O_CREAT, 0644);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (Accepts(port_)) {
                return "";
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "cupsd would not start: " + ReadFileText(folder / "log/cupsd.out") +
                       ReadFileText(folder / "log/error_log");
            }
            std::this_thread::sleep_for(25ms);
        }
        return "cupsd did not listen within 5 seconds";
    }
    ~PrivateCupsd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    fs::path FilterDir() const { return folder_ / "serverbin/filter"; }
    std::string Log() const { return ReadFileText(folder_ / "log/error_log"); }

  private:
    fs::path folder_;
    int port_ = -1;
    pid_t pid_ = -1;
};

class Queue : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempRoot;
        // As a user's folders would be: others may look in, not write.
        fs::permissions(folder_->Path(), fs::perms(0755));
        cupsd_ = new PrivateCupsd;
        skip_ = new std::string(cupsd_->Start(folder_->Path() / "cups"));
        printer_ = new CardPrinterRoot(folder_->Path());
        if (!skip_->empty()) {
            return;
        }
        fs::create_directories(Out());
        fs::permissions(Out(), fs::perms(0777));
        // One queue with the duplex unit and encoder, one plain.
        printer_->AddPrinter("Duo", 0x77);
        printer_->AddPrinter("Plain", 0x65);
        for (const char* q : {"Duo", "Plain"}) {
            const Ran added = printer_->Zephra(
                {"cups", "add", q, "--device-uri", "file://" + Output(q).string(), "--server",
                 cupsd_->Server(), "--filter-dir", cupsd_->FilterDir().string()});
            EXPECT_NE(added.Out.find("added queue"), std::string::npos) << added.Out << added.Err;
        }
    }
    static void TearDownTestSuite() {
        delete printer_;
        delete cupsd_;
        delete folder_;
        delete skip_;
    }
    void SetUp() override {
        if (!skip_->empty()) {
            GTEST_SKIP() << *skip_;
        }
    }
    static fs::path Out() { return folder_->Path() / "out"; }
    static fs::path Output(const std::string& queue) { return Out() / (queue + ".prn"); }

    static Ran Cups(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"-h", cupsd_->Server()});
        return test::Run(FindProgram(program), args, folder_->Path());
    }
    // Prints the file on the queue and waits until CUPS has finished with
    // the job (completed, or stopped by a failing filter, as cupsd logs
    // it); the bytes the device got, empty when there were none.
    static std::vector<uint8_t> Print(const std::string& queue, const std::string& file,
                                      std::vector<std::string> options = {}) {
        std::error_code ec;
        fs::remove(Output(queue), ec);
        std::vector<std::string> args = {"-d", queue};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        const Ran submitted = Cups("lp", args);
        EXPECT_EQ(submitted.Status, 0) << submitted.Err;
        // "request id is Plain-12 (1 file(s))"
        const size_t dash = submitted.Out.find(queue + "-");
        const std::string job =
            dash == std::string::npos
                ? "?"
                : std::to_string(std::atoi(submitted.Out.c_str() + dash + queue.size() + 1));
        for (int i = 0; i < 400; ++i) {
            const std::string log = cupsd_->Log();
            if (log.find("[Job " + job + "] Job completed") != std::string::npos ||
                log.find("[Job " + job + "] Job stopped") != std::string::npos ||
                log.find("[Job " + job + "] Job aborted") != std::string::npos) {
                return ReadFileBytes(Output(queue));
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "job " << job << " did not finish: " << submitted.Out;
        return {};
    }

    static TempRoot* folder_;
    static PrivateCupsd* cupsd_;
    static std::string* skip_;
    static CardPrinterRoot* printer_;
};

TempRoot* Queue::folder_ = nullptr;
PrivateCupsd* Queue::cupsd_ = nullptr;
std::string* Queue::skip_ = nullptr;
CardPrinterRoot* Queue::printer_ = nullptr;

TEST_F(Queue, APngOfTheCardsSizePrintsWhatZephraPrintPrints) {
    const std::string png = ZEPHRA_SOURCE_DIR "/examples/front.png";
    const std::vector<uint8_t> printed = Print("Plain", png);
    EXPECT_EQ(Inspect(printed).Cards.size(), 1u);
    EXPECT_EQ(printed, printer_->PrintDirect("Plain", {png})) << cupsd_->Log();
    // Job options reach the card as the option table's fields.
    EXPECT_EQ(Print("Plain", png, {"-o", "ZephraOvercoat=Off", "-o", "ZephraPowerResin=P70"}),
              printer_->PrintDirect("Plain", {"--set", "OvercoatOptions[0].OvercoatArea=2", "--set",
                                              "HeadPowerResin=70", png}));
}

TEST_F(Queue, TheCardExampleAsPdfIsOneTwoSidedCardWithItsStripe) {
    const inspect::StreamReport report = Inspect(
        Print("Duo", ZEPHRA_SOURCE_DIR "/examples/card.pdf",
              {"-o", "sides=two-sided-long-edge", "-o", "ZephraTrack1=\"Custom.LOVELACE ADA\""}));
    ASSERT_EQ(report.Cards.size(), 1u) << cupsd_->Log();
    ASSERT_EQ(report.Cards[0].Sides.size(), 2u);
    EXPECT_TRUE(report.Cards[0].TwoSided);
    EXPECT_EQ(report.Cards[0].Sides[1].Name, "back");
    EXPECT_TRUE(HasCommand(report, "MAG1"));
    ASSERT_EQ(report.Cards[0].Sides[0].Head.Tracks.size(), 1u);
    EXPECT_NE(report.Cards[0].Sides[0].Head.Tracks[0].Data.find("LOVELACE ADA"), std::string::npos);
    // On a printer without the duplex unit the two pages are two cards.
    const inspect::StreamReport plain =
        Inspect(Print("Plain", ZEPHRA_SOURCE_DIR "/examples/card.pdf"));
    EXPECT_EQ(plain.Cards.size(), 2u);
}

TEST_F(Queue, FullTracksOfAnyCharacterPassCupssOwnFilters) {
    // CUPS's raster filters read the page setup of every marked option and
    // fail a job on a long string or a parenthesis in one.
    const std::string track1 = "LOVELACE (ADA) " + std::string(64, 'A');
    const std::string track3(107, '7');
    for (const char* file :
         {ZEPHRA_SOURCE_DIR "/examples/front.png", ZEPHRA_SOURCE_DIR "/examples/card.pdf"}) {
        SCOPED_TRACE(file);
        const inspect::StreamReport report = Inspect(Print(
            "Duo", file,
            {"-o", "sides=two-sided-long-edge", "-o", "ZephraTrack1=\"Custom." + track1 + "\"",
             "-o", "ZephraTrack3=Custom." + track3}));
        ASSERT_EQ(report.Cards.size(), 1u) << cupsd_->Log();
        const auto& tracks = report.Cards[0].Sides[0].Head.Tracks;
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0].Data, track1);
        EXPECT_EQ(tracks[1].Data, track3);
    }
}

TEST_F(Queue, QueueDefaultsAndJobOptionsReachTheHeader) {
    const std::string png = ZEPHRA_SOURCE_DIR "/examples/front.png";
    // The queue's default (lpadmin -o rewrites the queue's PPD) ...
    ASSERT_EQ(
        Cups("lpadmin", {"-p", "Plain", "-o", "ZephraOvercoat=Off", "-o", "ZephraFrontFormat=YMC"})
            .Status,
        0);
    const inspect::StreamReport byDefault = Inspect(Print("Plain", png));
    EXPECT_TRUE(HasCommand(byDefault, "OVROFF"));
    EXPECT_TRUE(HasCommand(byDefault, "IMFBGR"));
    // ... and a job's own option over it; copies are the driver's.
    const inspect::StreamReport job =
        Inspect(Print("Plain", png, {"-o", "ZephraOvercoat=Holographic", "-n", "3"}));
    EXPECT_TRUE(HasCommand(job, "OVRON"));
    EXPECT_TRUE(HasCommand(job, "USFON"));
    EXPECT_TRUE(HasCommand(job, "IMFBGR"));
    EXPECT_TRUE(HasCommand(job, "NOC3"));
    ASSERT_EQ(Cups("lpadmin", {"-p", "Plain", "-o", "ZephraOvercoat=Default", "-o",
                               "ZephraFrontFormat=Default"})
                  .Status,
              0);
}

TEST_F(Queue, AFailingJobSendsNothingAndTheQueuePrintsTheNext) {
    // Raster that no card printer takes, straight to the filter.
    const fs::path bad = folder_->Path() / "bad.ras";
    WriteRaster(bad, {BlankPage(1284, 2032, CUPS_CSPACE_SRGB, 8, CUPS_ORDER_CHUNKED, 600)});
    fs::permissions(bad, fs::perms(0644));
    EXPECT_TRUE(Print("Plain", bad.string(), {"-o", "document-format=application/vnd.cups-raster"})
                    .empty());
    EXPECT_NE(cupsd_->Log().find("the card printer takes 8-bit RGB"), std::string::npos);
    EXPECT_NE(Cups("lpstat", {"-p", "Plain"}).Out.find("enabled"), std::string::npos);
    const inspect::StreamReport next =
        Inspect(Print("Plain", ZEPHRA_SOURCE_DIR "/examples/front.png"));
    EXPECT_EQ(next.Cards.size(), 1u);
}

TEST_F(Queue, RemoveTakesTheQueueAndItsPrinterAway) {
    printer_->AddPrinter("Gone");
    printer_->Zephra({"cups", "add", "Gone", "--device-uri", "file://" + Output("Gone").string(),
                      "--server", cupsd_->Server(), "--filter-dir", cupsd_->FilterDir().string()});
    EXPECT_EQ(Cups("lpstat", {"-p", "Gone"}).Status, 0);
    printer_->Zephra({"cups", "remove", "Gone", "--server", cupsd_->Server()});
    EXPECT_NE(Cups("lpstat", {"-p", "Gone"}).Status, 0);
    EXPECT_EQ(printer_->Zephra({"printer", "show", "Gone"}, false).Status, 1);
}

} // namespace
} // namespace zephra::test
