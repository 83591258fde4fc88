// The forms of the run-length coder against each other and against the
// codec written from the block format: the same bytes for every line, a
// code that decodes to the line, and no byte read past the line or written
// past the room CompressBound gives.
#include "common/simd.h"
#include "render/imaging/imaging_ops.h"
#include "render/imaging/run_length_forms.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zephra::test {
namespace {

struct Form {
    RunLengthForm Id;
    const char* Name;
};

// The forms this processor can run; the portable one always.
std::vector<Form> Forms() {
    UsePortableImaging(FALSE);
    std::vector<Form> forms{{kRunLengthPortable, "portable"}};
    if (ImagingSimd().Avx2) {
        forms.push_back({kRunLengthAvx2, "avx2"});
    }
    if (ImagingSimd().Avx512) {
        forms.push_back({kRunLengthAvx512, "avx512"});
    }
    if (ImagingSimd().Avx512 && ImagingSimd().Vbmi2 && ImagingSimd().Bmi2) {
        forms.push_back({kRunLengthVbmi2, "vbmi2"});
    }
    return forms;
}

constexpr size_t kGuard = 160;
constexpr BYTE kGuardByte = 0xA5;

// Codes line in form. The line is copied into a block of exactly its size,
// so that a read past it is caught by the address checker; the output has
// CompressBound bytes and a guard behind them that must stay untouched.
std::vector<BYTE> Code(RunLengthForm form, const std::vector<BYTE>& line) {
    const auto n = static_cast<DWORD>(line.size());
    std::unique_ptr<BYTE[]> input(new BYTE[line.size()]);
    if (!line.empty()) {
        std::memcpy(input.get(), line.data(), line.size());
    }
    const DWORD bound = CompressBound(n);
    std::vector<BYTE> out(bound + kGuard, kGuardByte);
    const DWORD length = CompressLineAs(form, input.get(), n, out.data());
    EXPECT_LE(length, bound);
    for (size_t k = bound; k < out.size(); ++k) {
        if (out[k] != kGuardByte) {
            ADD_FAILURE() << "byte " << k - bound << " past the room written";
            break;
        }
    }
    out.resize(length);
    return out;
}

// Every form gives the reference's bytes, which decode to the line.
void ExpectSameCode(const std::vector<BYTE>& line, const std::string& name) {
    const std::vector<uint8_t> reference = RunLengthEncode(line);
    ASSERT_EQ(RunLengthDecode(reference), line) << name;
    for (const Form& form : Forms()) {
        ASSERT_EQ(Code(form.Id, line), reference) << name << ", " << form.Name;
    }
}

// A line built from pieces: count copies of a byte, or count distinct
// bytes (a literal stretch that never holds three equal bytes).
struct Piece {
    int Byte; // -1: distinct bytes
    size_t Count;
};

std::vector<BYTE> Build(std::initializer_list<Piece> pieces) {
    std::vector<BYTE> line;
    for (const Piece& p : pieces) {
        for (size_t k = 0; k < p.Count; ++k) {
            line.push_back(p.Byte >= 0 ? static_cast<BYTE>(p.Byte)
                                       : static_cast<BYTE>(0x10 + line.size() % 200));
        }
    }
    return line;
}

TEST(RunLengthForms, EdgeLines) {
    const struct {
        const char* Name;
        std::vector<BYTE> Line;
    } rows[] = {
        {"empty", {}},
        {"one byte", Build({{0, 1}})},
        {"two equal", Build({{0, 2}})},
        {"three equal", Build({{0, 3}})},
        {"run of 2 between literals", Build({{-1, 5}, {7, 2}, {-1, 5}})},
        {"run of 3 between literals", Build({{-1, 5}, {7, 3}, {-1, 5}})},
        {"run of 128", Build({{-1, 3}, {0, 128}, {-1, 3}})},
        {"run of 129", Build({{-1, 3}, {0, 129}, {-1, 3}})},
        {"run of 130: a one-byte rest", Build({{-1, 3}, {0, 130}, {-1, 3}})},
        {"run of 131: a two-byte rest", Build({{0, 131}})},
        {"run of 258", Build({{0xFF, 258}})},
        {"run of 259", Build({{0xFF, 259}})},
        {"run of 1032: eight full blocks", Build({{1, 1032}})},
        {"run of 1033", Build({{1, 1033}, {-1, 2}})},
        {"run of 2000", Build({{-1, 1}, {1, 2000}})},
        {"literals 127", Build({{-1, 127}, {0, 3}})},
        {"literals 128", Build({{-1, 128}, {0, 3}})},
        {"literals 129", Build({{-1, 129}, {0, 3}})},
        {"literals 256", Build({{-1, 256}})},
        {"literals 257", Build({{-1, 257}})},
        {"literals 672", Build({{-1, 672}})},
        {"run at the line's end", Build({{-1, 61}, {9, 3}})},
        {"two equal at the line's end", Build({{-1, 62}, {9, 2}})},
        {"run of 3 across a 64-byte word", Build({{-1, 62}, {4, 3}, {-1, 10}})},
        {"run of 3 ending a word", Build({{-1, 61}, {4, 3}, {-1, 10}})},
        {"run of 3 beginning a word", Build({{-1, 64}, {4, 3}, {-1, 10}})},
        {"runs back to back", Build({{1, 3}, {2, 3}, {3, 4}, {4, 129}, {5, 3}})},
        {"pairs only", Build({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}})},
        {"literals 3000: a code longer than the coder stages at once", Build({{-1, 3000}})},
        {"a long line of every kind of block",
         Build({{-1, 1000}, {0, 5000}, {-1, 1100}, {1, 3}, {-1, 1}, {2, 2}, {-1, 700}, {3, 129}})},
        {"4096 bytes, the longest line coded without steps",
         Build({{-1, 2045}, {5, 3}, {-1, 1000}, {6, 1048}})},
        {"4097 bytes", Build({{-1, 2045}, {5, 3}, {-1, 1000}, {6, 1049}})},
        {"zero line of 84", Build({{0, 84}})},
        {"zero line of 96", Build({{0, 96}})},
        {"zero line of 504", Build({{0, 504}})},
        {"zero line of 672", Build({{0, 672}})},
        {"zero planes and a literal plane",
         Build({{0, 96}, {0, 96}, {-1, 96}, {0, 96}, {0, 96}, {0xFF, 96}, {0, 96}})},
    };
    for (const auto& row : rows) {
        ExpectSameCode(row.Line, row.Name);
    }
    // Every length around the vector width and the panel sizes, with a run
    // of three in every place of the line and with literals only.
    for (size_t n : {1, 2, 3, 4, 63, 64, 65, 66, 67, 127, 128, 129, 130, 191, 192, 193, 504, 672}) {
        std::vector<BYTE> literals = Build({{-1, n}});
        ExpectSameCode(literals, "literals of " + std::to_string(n));
        for (size_t at = 0; at + 3 <= n; ++at) {
            std::vector<BYTE> line = literals;
            line[at] = line[at + 1] = line[at + 2] = 0;
            ExpectSameCode(line,
                           "run of three at " + std::to_string(at) + " of " + std::to_string(n));
        }
    }
}

// Lines of one byte value are coded apart from the rest, as are 64-byte
// words that lie inside one block (all kept inside a literal stretch, none
// inside a run): every length around the word and block sizes, lines one
// byte short of one value in each place the check looks, and runs over
// whole words between literal stretches that end anywhere in a word.
TEST(RunLengthForms, OneValueLinesAndWordsInsideOneBlock) {
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 800; ++n) {
        lengths.push_back(n);
    }
    for (size_t n : {1031, 1032, 1033, 4094, 4095, 4096, 4097, 4160, 5000}) {
        lengths.push_back(n);
    }
    for (size_t n : lengths) {
        for (int b : {0x00, 0x80, 0xFF}) {
            ExpectSameCode(Build({{b, n}}),
                           "one value " + std::to_string(b) + " of " + std::to_string(n));
        }
    }
    for (size_t n : {3, 4, 63, 64, 65, 66, 127, 128, 129, 130, 193, 672, 4096}) {
        for (size_t at : {size_t{0}, size_t{1}, n / 2, n - 2, n - 1}) {
            std::vector<BYTE> line = Build({{0, n}});
            line[at] = 1;
            ExpectSameCode(line, "one byte of " + std::to_string(n) + " differs at " +
                                     std::to_string(at));
        }
    }
    for (size_t before : {0, 1, 2, 3, 61, 62, 63, 64, 65, 128, 129}) {
        for (size_t run : {62, 63, 64, 65, 66, 127, 128, 129, 130, 131, 190, 191, 192, 193, 194,
                           257, 258, 259, 260}) {
            for (size_t after : {0, 1, 2, 3, 62, 63, 64, 65, 127, 128, 129, 130}) {
                ExpectSameCode(Build({{-1, before}, {7, run}, {-1, after}}),
                               "literals of " + std::to_string(before) + ", a run of " +
                                   std::to_string(run) + ", literals of " + std::to_string(after));
            }
        }
    }
}

// A small fast generator: the random test codes millions of lines.
struct Random {
    uint64_t State;
    uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State >> 16);
    }
};

// Lines of pieces of random length over a few byte values, mostly short
// pieces (so that every block boundary falls everywhere), some long runs
// and some noise; a sixteenth of them of panel line length.
TEST(RunLengthForms, RandomLinesBiasedToRuns) {
    const std::vector<Form> forms = Forms();
    Random rng{0x9E3779B97F4A7C15ull};
    std::vector<BYTE> line;
    std::vector<BYTE> in(1024);
    std::vector<BYTE> portable(CompressBound(1024));
    std::vector<BYTE> vector(CompressBound(1024));
    constexpr int kLines = 1000000;
    for (int l = 0; l < kLines; ++l) {
        const uint32_t shape = rng.Next();
        const size_t n = (shape & 15) == 0 ? 84 + rng.Next() % 600 : rng.Next() % 140;
        const uint32_t alphabet = 1 + (shape >> 4) % 4;
        line.resize(n);
        for (size_t i = 0; i < n;) {
            const uint32_t r = rng.Next();
            size_t count = 1 + r % 4;
            if ((r >> 8) % 16 == 0) {
                count = 1 + (r >> 12) % 300;
            }
            const BYTE b = (r >> 24) % 8 == 0 ? static_cast<BYTE>(r >> 16)
                                              : static_cast<BYTE>((r >> 20) % alphabet);
            for (; count > 0 && i < n; --count) {
                line[i++] = b;
            }
        }
        // At the very end of its block, for the address checker.
        BYTE* at = in.data() + in.size() - n;
        std::copy(line.begin(), line.end(), at);
        const auto size = static_cast<DWORD>(n);
        const DWORD p = CompressLineAs(kRunLengthPortable, at, size, portable.data());
        if (l % 64 == 0) {
            const std::vector<uint8_t> reference = RunLengthEncode(line);
            ASSERT_EQ(std::vector<BYTE>(portable.begin(), portable.begin() + p), reference)
                << "line " << l;
            ASSERT_EQ(RunLengthDecode(reference), line) << "line " << l;
        }
        for (size_t f = 1; f < forms.size(); ++f) {
            const DWORD v = CompressLineAs(forms[f].Id, at, size, vector.data());
            ASSERT_TRUE(v == p && std::memcmp(vector.data(), portable.data(), p) == 0)
                << "line " << l << ", " << forms[f].Name;
        }
    }
}

// The module's entry takes the processor's best form, or the portable one
// when asked: both give the reference's bytes.
TEST(RunLengthForms, CompressLineDispatch) {
    const std::vector<BYTE> line =
        Build({{0, 200}, {-1, 150}, {3, 3}, {-1, 1}, {3, 2}, {0xFF, 130}, {-1, 64}});
    const std::vector<uint8_t> reference = RunLengthEncode(line);
    for (BOOL portable : {FALSE, TRUE}) {
        UsePortableImaging(portable);
        std::vector<BYTE> out(CompressBound(static_cast<DWORD>(line.size())));
        out.resize(CompressLine(line.data(), static_cast<DWORD>(line.size()), out.data()));
        EXPECT_EQ(out, reference) << (portable ? "portable" : "processor's form");
    }
    UsePortableImaging(FALSE);
}

} // namespace
} // namespace zephra::test
