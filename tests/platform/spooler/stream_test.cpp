// A job for a raw TCP printer streams: the printer gets the bytes while
// the job is written, the spool file keeps them all, and the job counts as
// delivered only when the printer took the whole of it. A printer that is
// slow, goes away or never reads fails the job, which is then kept whole
// for a resend and the printer's connection reset, never ended as a
// finished job.
#include "platform/spooler/install.h"
#include "platform/spooler/job.h"
#include "platform/spooler/job_history.h"
#include "platform/spooler/printer.h"
#include "tests/platform/spooler/job_bytes.h"
#include "tests/platform/spooler/listener.h"
#include "tests/support/root_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

bool IsPrefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

class StreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(
            root_.Store().AddPrinter({"Zephra", "", spooler::kDriverName, {}, false}, &error))
            << error;
        handle_ = spooler::OpenPrinterHandle("Zephra");
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        spooler::ClosePrinterHandle(handle_);
        spooler::UseDeliveryLimits(spooler::DeliveryLimits{});
    }
    void SetPort(const std::string& port) { root_.Store().SetPrinterPort("Zephra", port); }
    // Writes in the driver's pieces; false at the first write refused.
    bool Write(const std::vector<uint8_t>& bytes, size_t piece = 32766) {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const DWORD n = static_cast<DWORD>(std::min(piece, bytes.size() - at));
            DWORD written = 0;
            if (!spooler::WriteToPrinter(handle_, bytes.data() + at, n, &written) || written != n) {
                return false;
            }
        }
        return true;
    }
    std::string LastState() {
        const auto jobs = spooler::RecentJobs(root_.Store(), "Zephra", 1);
        return jobs.empty() ? "" : jobs.front().State;
    }

    TempRoot root_;
    HANDLE handle_ = nullptr;
};

TEST_F(StreamTest, ThePrinterGetsTheJobWhileItIsWritten) {
    using Reads = ScriptedPrinter::Reads;
    const struct {
        const char* Name;
        Reads How;
        size_t Limit; // CloseAfter: the bytes it reads before it goes
        int PauseMs;  // Slowly: the pause after each 16 KB
        size_t Bytes; // the job
        spooler::DeliveryLimits Limits;
        const char* Error; // empty: delivered
    } rows[] = {
        {"reads-at-once", Reads::All, 0, 0, 5u << 20, {}, ""},
        // Slower than the job is written: every write waits for room,
        // which is no stall while the printer keeps taking data.
        {"slow-reader", Reads::Slowly, 0, 2, 3u << 20, {2000, 500, 5000, 20000}, ""},
        {"goes-away-part-way", Reads::CloseAfter, 1500000, 0, 4u << 20, {}, "sending to"},
        {"never-reads", Reads::Never, 0, 0, 12u << 20, {2000, 400, 300, 20000}, "the printer"},
        {"slower-than-the-deadline",
         Reads::Slowly,
         0,
         20,
         4u << 20,
         {2000, 2000, 300, 1500},
         "took longer than the 1 s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        spooler::UseDeliveryLimits(row.Limits);
        ScriptedPrinter printer(row.How, row.Limit, row.PauseMs);
        SetPort(printer.Port());
        const auto bytes = Pattern(row.Bytes);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_NE(spooler::StartJob(handle_, u"cards"), 0u);
        // A printer that fails is the port's failure: the spool file still
        // takes every write.
        ASSERT_TRUE(Write(bytes));
        if (*row.Error == 0) {
            // Before the job ends the printer has all but the last
            // megabyte gathered.
            for (int i = 0; i < 200 && printer.ReceivedSoFar() < bytes.size() - (1u << 20); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GE(printer.ReceivedSoFar(), bytes.size() - (1u << 20));
        }
        const fs::path spool = spooler::CurrentSpoolFile(handle_);
        const auto result = spooler::EndJob(handle_);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.Bytes, bytes.size());
        if (*row.Error == 0) {
            EXPECT_TRUE(result.Ok) << result.Message;
            EXPECT_TRUE(result.SpoolFile.empty());
            EXPECT_FALSE(fs::exists(spool));
            EXPECT_EQ(printer.Received(), bytes);
            EXPECT_TRUE(printer.EndedCleanly());
            EXPECT_EQ(LastState(), "delivered");
            continue;
        }
        EXPECT_FALSE(result.Ok);
        EXPECT_NE(result.Message.find(row.Error), std::string::npos) << result.Message;
        EXPECT_NE(result.Message.find("was not delivered"), std::string::npos) << result.Message;
        // Kept whole for a resend, and said where.
        ASSERT_EQ(result.SpoolFile, spool);
        EXPECT_NE(result.Message.find(spool.string()), std::string::npos) << result.Message;
        EXPECT_EQ(ReadAll(spool), bytes);
        EXPECT_EQ(LastState(), "failed");
        EXPECT_LT(took, std::chrono::milliseconds(row.Limits.DeadlineMs + 3000));
        if (row.How != Reads::Never) {
            // What the printer has is the job's start, and the connection
            // was reset under it: it has no whole job.
            EXPECT_TRUE(IsPrefix(printer.Received(), bytes));
            EXPECT_LT(printer.Received().size(), bytes.size());
            EXPECT_FALSE(printer.EndedCleanly());
        }
        fs::remove(spool);
    }
}

TEST_F(StreamTest, AJobGivenUpPartWayResetsThePrinterAndIsFailed) {
    ScriptedPrinter printer(ScriptedPrinter::Reads::All);
    SetPort(printer.Port());
    ASSERT_NE(spooler::StartJob(handle_, u"cards"), 0u);
    const auto bytes = Pattern(3u << 20);
    ASSERT_TRUE(Write(bytes));
    for (int i = 0; i < 200 && printer.ReceivedSoFar() < (2u << 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const fs::path spool = spooler::CurrentSpoolFile(handle_);
    // The host stops (its driver failed): no delivery.
    spooler::AbandonJob(handle_);
    EXPECT_EQ(spooler::CurrentJobId(handle_), 0u);
    const auto got = printer.Received();
    EXPECT_FALSE(printer.EndedCleanly());
    EXPECT_GE(got.size(), size_t{2} << 20);
    EXPECT_TRUE(IsPrefix(got, bytes));
    EXPECT_EQ(ReadAll(spool), bytes);
    const auto jobs = spooler::RecentJobs(root_.Store(), "Zephra", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front().State, "failed");
    EXPECT_NE(jobs.front().Message.find("given up"), std::string::npos) << jobs.front().Message;
    EXPECT_NE(jobs.front().Message.find("reset"), std::string::npos) << jobs.front().Message;
}

TEST_F(StreamTest, OnlyTheJobsOwnPortIsStreamedTo) {
    // A job started for another port (an output file, or none) never opens
    // the printer's connection; one ended to another port resets it there.
    const fs::path target = root_.Path() / "out.prn";
    const auto bytes = Pattern(3u << 20);
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "port given at the start" : "port given at the end");
        ScriptedPrinter printer(ScriptedPrinter::Reads::All);
        SetPort(printer.Port());
        const std::string file = target.string();
        ASSERT_NE(spooler::StartJob(handle_, u"cards", nullptr, atStart ? &file : nullptr), 0u);
        ASSERT_TRUE(Write(bytes));
        const auto result = atStart ? spooler::EndJob(handle_) : spooler::EndJob(handle_, file);
        EXPECT_TRUE(result.Ok) << result.Message;
        EXPECT_EQ(result.Port, file);
        EXPECT_EQ(ReadAll(target), bytes);
        if (atStart) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(printer.Connected());
        } else {
            EXPECT_FALSE(printer.EndedCleanly());
            EXPECT_LT(printer.Received().size(), bytes.size());
        }
    }
}

} // namespace
} // namespace zephra::test
