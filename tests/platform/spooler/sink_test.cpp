// The recording sink: one record per write, the Nth write failed or
// shortened, and pass-through to the job.
#include "platform/spooler/job.h"
#include "platform/spooler/printer.h"
#include "tests/support/spool_recorder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace zephra::test {
namespace {

// Drives writes through the sink that SpoolRecorder puts on its printer handle, and checks what
// the caller is told, what the sink records and what reaches the spool file. Put sends the
// characters without a terminator, so the expected counts are plain string lengths. Writes are
// numbered from 1, while the records are indexed from 0.
BOOL Put(HANDLE h, const std::string& text, DWORD* written) {
    return spooler::WriteToPrinter(h, text.data(), static_cast<DWORD>(text.size()), written);
}

TEST(RecordingSinkTest, FailsOrShortensExactlyTheNthWrite) {
    SpoolRecorder rec;
    auto& sink = rec.Sink();
    sink.FailWrite(2);
    // Write 4 succeeds but keeps 1 byte, so "four" adds only "f" between "three" and "five" in the
    // accepted bytes.
    sink.ShortenWrite(4, 1);
    DWORD written = 0;
    EXPECT_TRUE(Put(rec.Handle(), "one", &written));
    EXPECT_EQ(written, 3u);
    EXPECT_FALSE(Put(rec.Handle(), "two", &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(Put(rec.Handle(), "three", &written));
    EXPECT_TRUE(Put(rec.Handle(), "four", &written));
    EXPECT_EQ(written, 1u);
    EXPECT_TRUE(Put(rec.Handle(), "five", &written));
    EXPECT_EQ(written, 4u);

    const auto records = sink.Records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_FALSE(records[1].Succeeded);
    EXPECT_EQ(records[1].Requested, 3u);
    EXPECT_EQ(records[3].Requested, 4u);
    EXPECT_EQ(Printable(sink.Bytes()), "onethreeffive");
}

TEST(RecordingSinkTest, ShortWritesAreAlwaysShort) {
    SpoolRecorder rec;
    DWORD written = 0;
    rec.Sink().ShortenWrite(1, 1000);
    EXPECT_TRUE(Put(rec.Handle(), "abc", &written));
    EXPECT_EQ(written, 2u) << "asked to keep more than was written, it still drops a byte";
    // The number counts from this call: 1 means the next write, though one was already made. With
    // no byte count given, nothing is kept.
    rec.Sink().ShortenWrite(1);
    EXPECT_TRUE(Put(rec.Handle(), "abc", &written));
    EXPECT_EQ(written, 0u);
}

TEST(RecordingSinkTest, PassThroughSendsAcceptedBytesToTheJob) {
    SpoolRecorder rec;
    rec.Sink().SetPassThrough(true);
    ASSERT_NE(spooler::StartJob(rec.Handle(), u"card"), 0u);
    DWORD written = 0;
    // Keeps 2 bytes of the second write, so "panel" adds "pa" to "head".
    rec.Sink().ShortenWrite(2, 2);
    Put(rec.Handle(), "head", &written);
    Put(rec.Handle(), "panel", &written);
    const auto spool = spooler::CurrentSpoolFile(rec.Handle());
    std::ifstream in(spool, std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(onDisk, "headpa");
    // Without the sink, writes go straight to the job again.
    spooler::InstallSink(rec.Handle(), nullptr);
    Put(rec.Handle(), "!", &written);
    // Still 2, because the removed sink never saw the third write.
    EXPECT_EQ(rec.Sink().Calls(), 2u);
    spooler::EndJob(rec.Handle());
    // Puts back the sink taken off above, so the recorder ends with its handle as it began.
    spooler::InstallSink(rec.Handle(), &rec.Sink());
}

} // namespace
} // namespace zephra::test
