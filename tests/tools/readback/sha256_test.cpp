// The digest of the golden streams and of each panel: the standard's own
// examples, among them messages whose padding takes one block and two.
#include "tools/readback/sha256.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Of(const std::string& text) {
    return zephra::inspect::Sha256(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, GivesTheStandardsDigests) {
    const struct {
        std::string Message;
        const char* Digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the block, the padding takes two.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Of(row.Message), row.Digest) << row.Message.size() << " bytes";
    }
}

} // namespace
