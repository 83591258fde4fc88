// zephra dialog with scripts, and zephra-monitor as a process of its own
// found, told to show and hide, and gone after it ends.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"
#include "win_user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// Runs the tool's dialog command and the monitor program as child processes against a temporary
// root, and judges them by exit status, output text and the windows another process can find. The
// dialog half compares captured output with what a script should produce. The monitor half sends
// the child's output to a file and polls that file and the window list, since the child works at
// its own pace.
class DialogToolTest : public ::testing::Test {
  protected:
    void SetUp() override { root_.InstallPrinter("Zephra"); }
    // The root option goes before the command word and the caller's arguments after it. An empty
    // script adds no --script at all, so a case without a script tests the command line alone. The
    // fixed name script.txt is the one the expected error messages quote.
    ProgramResult Run(std::vector<std::string> args, const std::string& script = "") {
        std::vector<std::string> all = {"--root", root_.Path().string(), "dialog"};
        all.insert(all.end(), args.begin(), args.end());
        if (!script.empty()) {
            const fs::path file = root_.Path() / "script.txt";
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before the tool reads it.
            std::ofstream(file, std::ios::binary) << script;
            all.push_back("--script");
            all.push_back(file.string());
        }
        return RunCaptured(ZEPHRA_TOOL, all, root_.Path());
    }
    TempRoot root_;
};

// The output is compared whole, so order, positions, focus and the hidden mark all count. The
// message box is listed before the About box, because the script dumps it while it is still open
// and then closes it with enter.
TEST_F(DialogToolTest, AScriptActsOnTheAboutBoxAndItsMessageBox) {
    const ProgramResult r = Run({"about", "--dump"}, "# the version: a double click on the text\n"
                                                     "dblclick 250 30\n"
                                                     "dump\n"
                                                     "enter\n"
                                                     "dblclick 20 20\n");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "dialog \"Tovalen Printer Driver\" at=0,0,120,59\n"
                     "  20 icon \"\" at=7,7,21,20\n"
                     "  - text \"1.0.0.3\" at=39,12,27,10\n"
                     "  1 default-button \"OK\" at=63,38,50,14 focus\n"
                     "dialog \"About \" at=0,0,244,106\n"
                     "  1 default-button \"Ok\" at=192,84,44,14 focus\n"
                     // From the configuration file installed with the driver.
                     "  1156 text \"Tovalen Card Printer Driver\\nVersion 2.0\\n\\nZephra ID "
                     "card printers\\nwith magnetic encoding\" at=124,7,112,69\n"
                     "  1246 frame \"\" at=7,7,112,91 hidden\n"
                     "dialog ended with 1\n");
}

TEST_F(DialogToolTest, BadScriptsAndNamesFailNamingTheLine) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        const char* Script;
        const char* Message;
    };
    const Case cases[] = {
        {"unknown action",
         {"status-monitor"},
         "click 1200\nfrob 3\n",
         "script.txt:2: unknown action \"frob\""},
        {"missing argument", {"status-monitor"}, "spin 1050\n", "script.txt:1: usage: spin ID N"},
        {"not a number", {"about"}, "\n\nclick one\n", "script.txt:3: ID is not a number: \"one\""},
        {"no such control",
         {"status-monitor"},
         "click 1200\nclick 1043\n",
         "script.txt:2: the window \"Status Monitor\" has no control 1043"},
        {"wrong kind",
         {"status-monitor"},
         "slide 1200 5\n",
         "script.txt:1: control 1200 is not a track bar (it is a button)"},
        {"open quote", {"about"}, "type 1 \"abc\n", "script.txt:1: a text in quotes is not closed"},
        {"unknown dialog",
         {"overcoat-x"},
         "",
         "unknown dialog \"overcoat-x\" (known: about, status-monitor, overcoat, black-resin, "
         "colour-correction, advanced-colour, encoder)"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.Args, c.Script);
        EXPECT_NE(r.Status, 0) << c.Name;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_EQ(r.Out.find("dialog ended"), std::string::npos) << c.Name;
    }
    // A script that is wrong before it runs opens nothing, so nothing is
    // stored: the About box would fill in the printer's About text.
    root_.Store().DeleteData("Zephra", "About");
    // The bad word follows a valid dump, so a tool that checked each line only on reaching it
    // would already have opened the box.
    const ProgramResult r = Run({"about"}, "dump\nfrob\n");
    EXPECT_NE(r.Status, 0);
    EXPECT_FALSE(root_.Store().GetData("Zephra", "About").has_value());
}

// zephra-monitor as its own process, its standard output in a file.
class MonitorProcess {
  public:
    // The parent returns straight after the fork, before the monitor is ready, so callers must
    // wait with Said before looking for its window.
    MonitorProcess(const fs::path& root, const fs::path& out) : out_(out) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Both streams share one open file and one write position, so error text lands among
            // the normal output instead of overwriting it.
            dup2(fd, 1);
            dup2(fd, 2);
            // execv takes writable character pointers, so the arguments live in local strings, and
            // the list must end in a null pointer.
            std::string program = ZEPHRA_MONITOR, flag = "--root", dir = root.string();
            char* argv[] = {program.data(), flag.data(), dir.data(), nullptr};
            execv(program.c_str(), argv);
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
    }
    // A failed ASSERT leaves the test early, and this then kills and reaps the child. After Stop
    // the pid is -1 and nothing is sent.
    ~MonitorProcess() {
        if (pid_ > 0) {
            Stop(SIGKILL);
        }
    }
    // Waits for text on its output.
    bool Said(const std::string& text, int timeoutMs = 10000) const {
        // The timeout counts sleeps, not clock time: 10000 gives 1000 reads, 10 ms apart. Each
        // read searches the whole file, so text printed earlier also matches.
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (ReadFileText(out_).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits until the child has ended and been reaped, then returns the raw wait status, which
    // callers take apart with the WIF macros.
    int Stop(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    std::string Output() const { return ReadFileText(out_); }

  private:
    fs::path out_;
    pid_t pid_ = -1;
};

// FindWindowW until the window is there (or gone), as a caller polls.
HWND FindMonitor(const std::u16string& port, bool wantFound) {
    // Up to 500 tries 10 ms apart, about five seconds. The comparison below serves both waits: it
    // returns a handle when one is wanted and null when absence is.
    for (int i = 0; i < 500; ++i) {
        HWND h = FindWindowW(u"Tovalen Monitor Status", port.c_str());
        if ((h != nullptr) == wantFound) {
            return h;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a wait in vain the result is whatever is there now, so the caller's check against null
    // fails.
    return FindWindowW(u"Tovalen Monitor Status", port.c_str());
}

TEST(MonitorProcessTest, AnotherProcessFindsItTellsItToShowAndHideAndLosesItWhenItEnds) {
    TempRoot root;
    root.InstallPrinter("Zephra");
    // The window is looked up by its class and by a title equal to the printer's port, in UTF-16
    // as FindWindowW needs.
    const std::u16string port = base::ToUtf16(root.Store().GetPrinter("Zephra")->Port);
    // Processes that register the same string get the same message number; 0 means failure.
    const UINT message = RegisterWindowMessageW(u"Tovalen_Q7_Monitor_Message");
    ASSERT_NE(message, 0u);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        MonitorProcess monitor(root.Path(), root.Path() / "monitor.out");
        ASSERT_TRUE(monitor.Said("watching printer \"Zephra\"")) << monitor.Output();
        HWND window = FindMonitor(port, true);
        ASSERT_NE(window, nullptr) << monitor.Output();
        // The class alone must not match: another port's title finds nothing.
        EXPECT_EQ(FindWindowW(u"Tovalen Monitor Status", u"socket://192.0.2.9:9100"), nullptr);
        // A first parameter of 1 shows the window and 0 hides it. Posting does not wait for the
        // message to be handled, so the output is polled next.
        ASSERT_TRUE(PostMessageW(window, message, 1, 0));
        ASSERT_TRUE(monitor.Said("shown\nprinter \"Zephra\"")) << monitor.Output();
        EXPECT_TRUE(monitor.Said("no jobs")) << monitor.Output();
        ASSERT_TRUE(PostMessageW(window, message, 0, 0));
        ASSERT_TRUE(monitor.Said("hidden")) << monitor.Output();
        const int status = monitor.Stop(signal);
        // SIGTERM must lead to an orderly exit with code 0 and a last word. SIGKILL leaves no
        // chance to tidy up, yet the window must disappear all the same.
        if (signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(monitor.Said("stopped"));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status));
        }
        EXPECT_EQ(FindMonitor(port, false), nullptr);
        EXPECT_FALSE(PostMessageW(window, message, 1, 0)); // the old handle reaches nobody
    }
}

} // namespace
} // namespace zephra::test
