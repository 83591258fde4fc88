// Plain models of the panel rules for the second-look tests: how a line's
// levels land in its bit planes, the run-length code step by step, and the
// curve tables from their lines. Written for clarity, not speed, and
// without the driver's dot map or level tables.
#pragma once

#include "render/imaging/imaging_ops.h"

#include <array>
#include <vector>

namespace zephra::model {

// Level bits KkkLevel keeps.
inline int KeptBits(DWORD kkkLevel) {
    switch (kkkLevel) {
    case 4:
        return 0x78;
    case 5:
        return 0x7C;
    case 6:
        return 0x7E;
    default:
        return 0x7F;
    }
}

// Where a line of `count` pixels starts on the linear head.
inline int LinearFirst(LONG fpp, int adjust, DWORD count) {
    long long e = static_cast<long long>(fpp) + adjust - 50;
    long long f = 64;
    if (count == 596) {
        e = e < 13 ? 13 : (e > 87 ? 87 : e);
        f = 88;
    } else {
        e = e < 36 ? 36 : (e > 64 ? 64 : e);
    }
    return static_cast<int>(f - e + 1);
}

// One line's bytes. values: the level of each pixel (or its single bit for
// a resin line). start: the linear head's first position, or the
// interleaved head's d.
inline std::vector<BYTE> ModelLine(const std::vector<int>& values, bool linear, bool resin,
                                   int start, int keep) {
    const int planeBytes = linear ? 84 : 96;
    const int planes = resin ? 1 : (linear ? 6 : 7);
    std::vector<BYTE> line(static_cast<size_t>(planeBytes * planes), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        int word = 0;
        int bit = 0;
        if (linear) {
            const int j = start + static_cast<int>(i);
            if (j > 671) {
                break;
            }
            word = j / 32;
            bit = j % 32;
        } else {
            const int p = start - static_cast<int>(i);
            if (p < 0) {
                break;
            }
            if (p < 288) {
                word = p / 16 + 6;
                bit = 2 * (p % 16) + 1;
            } else {
                word = (p - 288) / 16;
                bit = 2 * ((p - 288) % 16);
            }
        }
        for (int k = 0; k < planes; ++k) {
            bool set = false;
            if (resin) {
                set = values[i] != 0;
            } else {
                const int levelBit = linear ? k + 1 : k;
                set = (keep & (1 << levelBit)) != 0 && (values[i] & (1 << levelBit)) != 0;
            }
            if (set) {
                // Words are stored most significant byte first.
                line[static_cast<size_t>(k * planeBytes + 4 * word + 3 - bit / 8)] |=
                    static_cast<BYTE>(1 << (bit % 8));
            }
        }
    }
    return line;
}

// The run-length code, followed as its steps are written: a literal
// block collects bytes until three equal bytes start a run.
inline std::vector<BYTE> ModelCompress(const std::vector<BYTE>& in) {
    std::vector<BYTE> out;
    std::vector<BYTE> pending;
    auto flush = [&]() {
        if (!pending.empty()) {
            out.push_back(static_cast<BYTE>(pending.size() - 1));
            out.insert(out.end(), pending.begin(), pending.end());
            pending.clear();
        }
    };
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const BYTE b = in[i];
        if (i + 2 < n && in[i + 1] == b && in[i + 2] == b) {
            flush();
            int count = 0;
            while (i < n && in[i] == b) {
                ++count;
                ++i;
                if (count == 129 && i < n && in[i] == b) {
                    out.push_back(0x80);
                    out.push_back(b);
                    // Restarts at 1 with the next byte, whatever follows it.
                    count = 1;
                    ++i;
                }
            }
            out.push_back(static_cast<BYTE>((1 - count) & 0xFF));
            out.push_back(b);
            continue;
        }
        if (pending.size() == 128) {
            flush();
        }
        pending.push_back(b);
        ++i;
    }
    flush();
    return out;
}

// One colour's table from its lines, onto the given previous contents.
inline std::array<BYTE, 128> ModelCurveTable(DWORD selector, LONG count, const CurveLine* lines,
                                             std::array<BYTE, 128> table) {
    long long p = 0;
    for (LONG l = 0; l < count; ++l) {
        const CurveLine& line = lines[l];
        if (line.NumPoints <= 0) {
            continue;
        }
        const int k = line.C / 10;
        for (long long j = 0; j < line.NumPoints; ++j) {
            const long long x = selector == 1 ? p + j + 128 : p + j;
            const long long index = 127 - (p + j);
            if (index < 0) {
                break; // no such place
            }
            const int product = static_cast<int>(static_cast<unsigned>(line.M) *
                                                 static_cast<unsigned>(static_cast<int>(x)));
            table[static_cast<size_t>(index)] = static_cast<BYTE>((product / 1000000 + k) & 0xFF);
        }
        p += line.NumPoints;
    }
    table[127] = 0;
    table[0] = 127;
    return table;
}

} // namespace zephra::model
