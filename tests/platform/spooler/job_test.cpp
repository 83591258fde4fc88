// Jobs on a printer handle: the spool file written as the driver writes,
// delivery to a file or a raw TCP printer, and a failed delivery that keeps
// the job's bytes and says where they are.
#include "platform/spooler/job.h"

#include "platform/spooler/install.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printer.h"
#include "tests/platform/spooler/job_bytes.h"
#include "tests/platform/spooler/listener.h"
#include "tests/support/root_fixture.h"
#include "win_ddi.h"
#include "win_error.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FolderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

class JobTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(""); }
    void TearDown() override { spooler::ClosePrinterHandle(handle_); }
    void Open(const std::string& port) {
        std::string error;
        ASSERT_TRUE(
            root_.Store().AddPrinter({"Zephra", port, spooler::kDriverName, {}, false}, &error))
            << error;
        handle_ = spooler::OpenPrinterHandle("Zephra");
        ASSERT_NE(handle_, nullptr);
    }
    void SetPort(const std::string& port) { root_.Store().SetPrinterPort("Zephra", port); }
    // Writes the bytes in pieces of the given size, as a driver would.
    void Write(const std::vector<uint8_t>& bytes, size_t piece = 32766) {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const DWORD n = static_cast<DWORD>(std::min(piece, bytes.size() - at));
            DWORD written = 0;
            ASSERT_TRUE(spooler::WriteToPrinter(handle_, bytes.data() + at, n, &written));
            ASSERT_EQ(written, n);
        }
    }
    fs::path Spool() const { return spooler::SpoolFolder(root_.Path()); }

    TempRoot root_;
    HANDLE handle_ = nullptr;
};

TEST_F(JobTest, SpoolFileHoldsEveryWriteBeforeTheJobEnds) {
    std::string error;
    const DWORD id = spooler::StartJob(handle_, u"card", &error);
    ASSERT_NE(id, 0u) << error;
    const fs::path spool = Spool() / (std::to_string(id) + ".spl");
    EXPECT_TRUE(fs::exists(spool));
    // Writes are gathered into large ones, but never more than a megabyte
    // of the job lives only in memory: a long job is on disk as it grows.
    const auto bytes = Pattern(5 << 20);
    Write(bytes);
    const auto early = ReadAll(spool);
    EXPECT_GE(early.size(), bytes.size() - (1u << 20));
    EXPECT_TRUE(std::equal(early.begin(), early.end(), bytes.begin()));
    // Whoever asks for the file (to read the job back) gets every byte.
    EXPECT_EQ(spooler::CurrentSpoolFile(handle_), spool);
    EXPECT_EQ(ReadAll(spool), bytes) << "the bytes must be on disk before the job ends";
    Write(Pattern(70000));
    const auto result = spooler::EndJob(handle_);
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.Bytes, bytes.size() + 70000);
    auto all = bytes;
    const auto tail = Pattern(70000);
    all.insert(all.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadAll(result.SpoolFile), all) << "the spool file is kept whole for an empty port";
}

TEST_F(JobTest, JobIdsAreNeverReusedAndOneJobAtATime) {
    std::string error;
    const DWORD first = spooler::StartJob(handle_, u"one", &error);
    ASSERT_NE(first, 0u) << error;
    EXPECT_EQ(spooler::StartJob(handle_, u"two", &error), 0u);
    EXPECT_NE(error.find("already open"), std::string::npos) << error;
    SetPort((root_.Path() / "out.prn").string());
    ASSERT_TRUE(spooler::EndJob(handle_).Ok);
    // The first job's spool file is gone, yet its id is not given again.
    const DWORD second = spooler::StartJob(handle_, u"two", &error);
    EXPECT_GT(second, first);
    spooler::EndJob(handle_);
}

TEST_F(JobTest, EmptyPortKeepsTheSpoolFileAndSaysWhere) {
    ASSERT_NE(spooler::StartJob(handle_, u"kept"), 0u);
    const auto bytes = Pattern(1000);
    Write(bytes);
    const auto result = spooler::EndJob(handle_);
    EXPECT_TRUE(result.Ok) << result.Message;
    ASSERT_FALSE(result.SpoolFile.empty());
    EXPECT_NE(result.Message.find(result.SpoolFile.string()), std::string::npos) << result.Message;
    EXPECT_EQ(ReadAll(result.SpoolFile), bytes);
    EXPECT_EQ(spooler::CurrentJobId(handle_), 0u);
}

TEST_F(JobTest, FilePortGetsTheWholeJobAndTheSpoolFileGoes) {
    const fs::path folder = root_.Path() / "output" / "cards";
    const fs::path target = folder / "card.prn";
    fs::create_directories(folder);
    SetPort(target.string());
    // Twice: the second job replaces the first one's file.
    for (size_t size : {5000u, 100u}) {
        ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
        const fs::path spool = spooler::CurrentSpoolFile(handle_);
        const auto bytes = Pattern(size);
        Write(bytes, 777);
        const auto result = spooler::EndJob(handle_);
        EXPECT_TRUE(result.Ok) << result.Message;
        EXPECT_TRUE(result.SpoolFile.empty());
        EXPECT_FALSE(fs::exists(spool));
        EXPECT_EQ(ReadAll(target), bytes);
        EXPECT_EQ(FolderNames(folder), std::set<std::string>{"card.prn"})
            << "no temporary file may be left beside the output";
    }
}

// The job is written once: on the spool file's own file system the port
// takes the spool file itself (the same file, no copy made); on another
// one it gets a copy. Either way an ordinary file's mode, and nothing left
// behind.
TEST_F(JobTest, FilePortTakesTheSpoolFileOrACopyOfIt) {
    // A writable folder on another file system, where the machine has one
    // (ports under /dev are devices only).
    struct stat rootStat {};
    ASSERT_EQ(::stat(root_.Path().c_str(), &rootStat), 0);
    std::string shmFolder;
    for (const char* candidate : {"/run/user", "/run", "/var/tmp", "/mnt"}) {
        struct stat st {};
        std::string folder = std::string(candidate) + "/zephra-port-XXXXXX";
        if (::stat(candidate, &st) == 0 && st.st_dev != rootStat.st_dev &&
            ::mkdtemp(folder.data()) != nullptr) {
            shmFolder = folder;
            break;
        }
    }
    const bool otherFileSystem = !shmFolder.empty();
    const struct {
        const char* Name;
        fs::path Folder;
        bool SameFile;
    } rows[] = {
        {"same-file-system", root_.Path() / "output", true},
        {"other-file-system", shmFolder, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!row.SameFile && !otherFileSystem) {
            continue; // no second file system on this machine
        }
        fs::create_directories(row.Folder);
        const fs::path target = row.Folder / "card.prn";
        SetPort(target.string());
        ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
        const fs::path spool = spooler::CurrentSpoolFile(handle_);
        const auto bytes = Pattern(200000);
        Write(bytes, 4096);
        struct stat spoolStat {};
        ASSERT_EQ(::stat(spool.c_str(), &spoolStat), 0);
        const auto result = spooler::EndJob(handle_);
        ASSERT_TRUE(result.Ok) << result.Message;
        struct stat targetStat {};
        ASSERT_EQ(::stat(target.c_str(), &targetStat), 0);
        EXPECT_EQ(targetStat.st_ino == spoolStat.st_ino && targetStat.st_dev == spoolStat.st_dev,
                  row.SameFile);
        EXPECT_EQ(targetStat.st_mode & 0777, 0644u);
        EXPECT_EQ(ReadAll(target), bytes);
        EXPECT_FALSE(fs::exists(spool));
        EXPECT_EQ(FolderNames(row.Folder), std::set<std::string>{"card.prn"});
    }
    if (otherFileSystem) {
        fs::remove_all(shmFolder);
    }
}

TEST_F(JobTest, FailedFileDeliveryKeepsTheSpoolFileAndNamesIt) {
    const fs::path blocker = root_.Path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    const struct {
        const char* Name;
        fs::path Port;
    } rows[] = {
        {"port-is-a-folder", root_.Path()},
        {"folder-is-a-file", blocker / "card.prn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        SetPort(row.Port.string());
        ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
        const auto bytes = Pattern(3000);
        Write(bytes);
        const auto result = spooler::EndJob(handle_);
        EXPECT_FALSE(result.Ok);
        ASSERT_FALSE(result.SpoolFile.empty());
        EXPECT_NE(result.Message.find(result.SpoolFile.string()), std::string::npos)
            << result.Message;
        EXPECT_EQ(ReadAll(result.SpoolFile), bytes) << "nothing of the job may be lost";
    }
}

TEST_F(JobTest, FilePortThatIsAPipeIsWrittenNotReplaced) {
    const fs::path fifo = root_.Path() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    SetPort(fifo.string());
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const auto bytes = Pattern(100000);
    Write(bytes);
    const auto result = spooler::EndJob(handle_);
    reader.join();
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "a device or pipe port must never be replaced by a file";
}

TEST_F(JobTest, SocketPortReachesTheListenerByteForByte) {
    TcpListener printer;
    SetPort("socket://127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const fs::path spool = spooler::CurrentSpoolFile(handle_);
    const auto bytes = Pattern(200000);
    Write(bytes);
    const auto result = spooler::EndJob(handle_);
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(printer.Received(), bytes);
    EXPECT_FALSE(fs::exists(spool));
}

TEST_F(JobTest, RefusedConnectionKeepsTheJobForLater) {
    RefusingPort refusing;
    SetPort("socket://127.0.0.1:" + std::to_string(refusing.Port()));
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const auto bytes = Pattern(50000);
    Write(bytes);
    const auto result = spooler::EndJob(handle_);
    EXPECT_FALSE(result.Ok);
    ASSERT_FALSE(result.SpoolFile.empty());
    EXPECT_NE(result.Message.find(result.SpoolFile.string()), std::string::npos) << result.Message;
    EXPECT_NE(result.Message.find("refused"), std::string::npos) << result.Message;
    EXPECT_EQ(ReadAll(result.SpoolFile), bytes);

    // The kept file is the whole job: sent later, it arrives complete.
    TcpListener printer;
    std::string error;
    EXPECT_TRUE(spooler::DeliverFile(
        result.SpoolFile, "socket://127.0.0.1:" + std::to_string(printer.Port()), &error))
        << error;
    EXPECT_EQ(printer.Received(), bytes);
}

TEST_F(JobTest, EndJobToAnotherPort) {
    SetPort("socket://127.0.0.1:1");
    const fs::path target = root_.Path() / "elsewhere.prn";
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const auto bytes = Pattern(10);
    Write(bytes);
    const auto result = spooler::EndJob(handle_, target.string());
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.Port, target.string());
    EXPECT_EQ(ReadAll(target), bytes);
}

// Every write of a delivery in turn fails, to a file port and to a raw
// TCP printer: the job is reported as not delivered and kept whole, a file
// port keeps what it had, and the first write past the last succeeds.
TEST_F(JobTest, EachFailingPortWriteKeepsTheJob) {
    const fs::path target = root_.Path() / "card.prn";
    for (const bool socket : {false, true}) {
        // A printer gets the job while it is written, a megabyte at a time:
        // a job of several megabytes is several pieces to it.
        const auto bytes = Pattern(socket ? 3u << 20 : 300000);
        bool delivered = false;
        for (unsigned n = 1; n <= 16 && !delivered; ++n) {
            const std::string where =
                std::string(socket ? "socket" : "file") + ", write " + std::to_string(n);
            std::ofstream(target, std::ios::trunc) << "old";
            std::optional<TcpListener> printer;
            if (socket) {
                printer.emplace();
                SetPort("socket://127.0.0.1:" + std::to_string(printer->Port()));
            } else {
                SetPort(target.string());
            }
            ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u) << where;
            spooler::FailPortWrite(n);
            Write(bytes);
            const auto result = spooler::EndJob(handle_);
            spooler::FailPortWrite(0);
            delivered = result.Ok;
            if (result.Ok) {
                // A file port on the spool file's file system takes the
                // spool file in one move; a printer takes the job in pieces.
                if (socket) {
                    EXPECT_GT(n, 2u) << where << ": a job of several pieces";
                } else {
                    EXPECT_EQ(n, 2u) << where << ": the spool file moved in one step";
                }
                EXPECT_EQ(socket ? printer->Received() : ReadAll(target), bytes) << where;
                continue;
            }
            ASSERT_FALSE(result.SpoolFile.empty()) << where;
            EXPECT_EQ(ReadAll(result.SpoolFile), bytes) << where;
            if (!socket) {
                EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{'o', 'l', 'd'})) << where;
                EXPECT_EQ(FolderNames(root_.Path()).count("card.prn"), 1u);
            }
            fs::remove(result.SpoolFile);
        }
        EXPECT_TRUE(delivered) << (socket ? "socket" : "file");
    }
}

TEST_F(JobTest, AFailingSpoolWriteSaysSoAndKeepsWhatCameBefore) {
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const auto bytes = Pattern(3000);
    Write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
    spooler::FailSpoolWrite(2);
    DWORD written = 7;
    EXPECT_TRUE(spooler::WriteToPrinter(handle_, bytes.data() + 1000, 1000, &written));
    EXPECT_FALSE(spooler::WriteToPrinter(handle_, bytes.data() + 2000, 1000, &written));
    EXPECT_EQ(written, 0u);
    spooler::FailSpoolWrite(0);
    EXPECT_EQ(ReadAll(spooler::CurrentSpoolFile(handle_)),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2000));
    spooler::EndJob(handle_);
}

TEST_F(JobTest, WritingWithoutAJobOpensOne) {
    const auto bytes = Pattern(64);
    Write(bytes);
    EXPECT_NE(spooler::CurrentJobId(handle_), 0u);
    EXPECT_EQ(ReadAll(spooler::CurrentSpoolFile(handle_)), bytes);
    EXPECT_TRUE(spooler::EndJob(handle_).Ok);
}

TEST_F(JobTest, ClosingTheHandleKeepsAnOpenJobsBytes) {
    ASSERT_NE(spooler::StartJob(handle_, u"card"), 0u);
    const fs::path spool = spooler::CurrentSpoolFile(handle_);
    const auto bytes = Pattern(4096);
    Write(bytes);
    spooler::ClosePrinterHandle(handle_);
    handle_ = nullptr;
    EXPECT_EQ(ReadAll(spool), bytes);
}

TEST_F(JobTest, EndJobWithoutAJobSaysSo) {
    const auto result = spooler::EndJob(handle_);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Message.find("no job"), std::string::npos) << result.Message;
    EXPECT_FALSE(spooler::EndJob(nullptr).Ok);
    EXPECT_EQ(spooler::StartJob(nullptr, u"x"), 0u);
    DWORD written = 99;
    EXPECT_FALSE(spooler::WriteToPrinter(nullptr, "a", 1, &written));
    EXPECT_EQ(written, 0u);
}

// The renderer reads "Language" and "FPP" through the engine from the
// printer's values in the store.
TEST_F(JobTest, EngineReadsLanguageAndFppFromTheStore) {
    spooler::DataValue language{spooler::kRegSz, {'D', 0, 'E', 0, 'U', 0, 0, 0}};
    spooler::DataValue fpp{spooler::kRegDword, {45, 0, 0, 0}};
    root_.Store().SetData("Zephra", "Language", language);
    root_.Store().SetData("Zephra", "FPP", fpp);

    WCHAR languageName[] = u"Language";
    WCHAR text[4] = {u'E', u'N', u'G', 0};
    DWORD type = 0, needed = 0;
    EXPECT_EQ(EngGetPrinterData(handle_, languageName, &type, reinterpret_cast<BYTE*>(text),
                                sizeof text, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(text), u"DEU");
    EXPECT_EQ(type, spooler::kRegSz);

    WCHAR fppName[] = u"FPP";
    DWORD value = 0;
    EXPECT_EQ(EngGetPrinterData(handle_, fppName, nullptr, reinterpret_cast<BYTE*>(&value),
                                sizeof value, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 45u);

    // Too small a buffer: the size needed, and the buffer left alone.
    BYTE small[2] = {0xEE, 0xEE};
    EXPECT_EQ(EngGetPrinterData(handle_, languageName, nullptr, small, sizeof small, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 8u);
    EXPECT_EQ(small[0], 0xEE);

    WCHAR missing[] = u"Passes";
    EXPECT_EQ(EngGetPrinterData(handle_, missing, nullptr, reinterpret_cast<BYTE*>(&value),
                                sizeof value, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace zephra::test
