// Plain models of the panel rules for the second-look tests: how a line's
// levels land in its bit planes and the curve tables from their lines.
// Written for clarity, not speed, and without the driver's dot map or level
// tables. Where a line starts on the head is not computed here: the tests
// state it for each case, worked out by hand from the system's numbers.
// The run-length code is tests/support/run_length.h.
#pragma once

#include "render/imaging/imaging_ops.h"

#include <array>
#include <vector>

namespace zephra::model {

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
