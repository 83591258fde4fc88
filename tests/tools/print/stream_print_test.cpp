// zephra print to a raw TCP printer: the printer gets the job while it is
// drawn, and what it gets is byte for byte what the same print writes to a
// file; a printer that goes away part-way fails the print and the whole
// job is kept for a resend.
#include "tests/platform/spooler/listener.h"
#include "tests/tools/print/tool_fixture.h"

namespace zephra::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(PrintTool, ARawTcpPrinterGetsTheJobWhileItIsDrawn) {
    // Two two-sided cards: a few megabytes, so they stream in pieces.
    std::vector<std::string> job = {"print", "--set", "ModelFlags=0x77", "--set", "dmDuplex=3"};
    for (int card = 0; card < 2; ++card) {
        job.push_back(Example("front.png").string());
        job.push_back(Example("back.png").string());
    }
    const fs::path file = root_.Path() / "cards.prn";
    auto withOutput = job;
    withOutput.insert(withOutput.begin() + 1, {"--output", file.string()});
    ASSERT_EQ(Zephra(withOutput).Status, 0);
    const std::vector<uint8_t> expected = Bytes(ReadAll(file));
    ASSERT_GT(expected.size(), size_t{2} << 20);

    ScriptedPrinter printer(ScriptedPrinter::Reads::All);
    ASSERT_EQ(Zephra({"printer", "add", "Net", "--port", printer.Port()}).Status, 0);
    auto onNet = job;
    onNet.insert(onNet.begin(), {"--printer", "Net"});
    ToolResult r = Zephra(onNet);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("to " + printer.Port()), std::string::npos) << r.Out;
    EXPECT_EQ(printer.Received(), expected);
    EXPECT_TRUE(printer.EndedCleanly());

    // Gone after a megabyte and a half: the print fails, the printer's
    // connection is reset under a part of the job, and the kept spool file
    // is the whole job.
    ScriptedPrinter gone(ScriptedPrinter::Reads::CloseAfter, 1500000);
    ASSERT_EQ(Zephra({"printer", "add", "Gone", "--port", gone.Port()}).Status, 0);
    auto onGone = job;
    onGone.insert(onGone.begin(), {"--printer", "Gone"});
    r = Zephra(onGone);
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("was not delivered"), std::string::npos) << r.Err;
    const size_t resend = r.Err.find("zephra jobs resend ");
    ASSERT_NE(resend, std::string::npos) << r.Err;
    const std::string id = r.Err.substr(resend + 19, r.Err.find(' ', resend + 19) - resend - 19);
    EXPECT_EQ(Bytes(ReadAll(root_.Path() / "root" / "spool" / (id + ".spl"))), expected);
    const auto part = gone.Received();
    EXPECT_FALSE(gone.EndedCleanly());
    EXPECT_LT(part.size(), expected.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin()));
    r = Zephra({"jobs", "list"});
    EXPECT_NE(r.Out.find("job " + id + " "), std::string::npos) << r.Out;
}

} // namespace
} // namespace zephra::test
