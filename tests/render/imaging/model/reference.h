// Plain models of the imaging rules for the second-look tests: how a line's
// levels land in its bit planes, the curve tables from their lines, the
// composite black analysis and the colour matching of a pixel.
// Written for clarity, not speed, and without the driver's dot map or level
// tables. Where a line starts on the head is not computed here: the tests
// state it for each case, worked out by hand from the system's numbers.
// The run-length code is tests/support/run_length.h.
#pragma once

#include "render/imaging/imaging_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// The composite black analysis on a page's bytes, visiting black pixels in
// storage order and changing the page as it goes; r as the setting gives
// it, the window clipped to the page.
inline void ModelAnalysis(std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w, LONG h,
                          DWORD ratio, DWORD n) {
    const long long cs = BitmapStride(w, 24);
    const long long bs = BitmapStride(w, 1);
    const long long r = ratio;
    auto value = [&](long long x, long long y) {
        const BYTE* p = colour.data() + y * cs + x * 3;
        return p[2] + 256u * p[1] + 65536u * p[0];
    };
    for (long long y = 0; y < h; ++y) {
        for (long long x = 0; x < w; ++x) {
            if (value(x, y) != 0) {
                continue;
            }
            DWORD other = n;
            int nNeutral = 0;
            int nOther = 0;
            bool done = true;
            for (long long dy = std::max(-r, -y); done && dy <= std::min(r, h - y) - 1; ++dy) {
                for (long long dx = std::max(-r, -x); dx <= std::min(r, w - x) - 1; ++dx) {
                    const DWORD u = value(x + dx, y + dy);
                    if (u == 0) {
                        nNeutral += n == 0 ? 1 : 0;
                    } else if (u == n) {
                        ++nNeutral;
                    } else if (other != n && u == other) {
                        ++nOther;
                    } else if (other == n) {
                        other = u;
                        ++nOther;
                    } else {
                        done = false;
                        break;
                    }
                }
            }
            if (!done) {
                continue;
            }
            black[static_cast<size_t>(y * bs + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
            const DWORD fill = nOther > nNeutral ? other : n;
            BYTE* p = colour.data() + y * cs + x * 3;
            p[2] = static_cast<BYTE>(fill & 0xFF);
            p[1] = static_cast<BYTE>((fill >> 8) & 0xFF);
            p[0] = static_cast<BYTE>((fill >> 16) & 0xFF);
        }
    }
}

// One pixel (bytes blue, green, red) through the colour matching matrix,
// in double precision as the rule is written.
inline void ModelMatchPixel(const LONG m[9], BYTE* p) {
    const double B = p[0], G = p[1], R = p[2];
    const double avg = (B + G + R) * 0.3333333333333333;
    const double r = R + std::fabs((R - avg) * 0.39215686274509803) *
                             ((m[0] * R + m[3] * G + m[6] * B) * 0.00392156862745098) * 0.01;
    const double g = G + std::fabs((G - avg) * 0.39215686274509803) *
                             ((m[1] * r + m[4] * G + m[7] * B) * 0.00392156862745098) * 0.01;
    const double b = B + std::fabs((B - avg) * 0.39215686274509803) *
                             ((m[2] * r + m[5] * g + m[8] * B) * 0.00392156862745098) * 0.01;
    auto store = [](double v) {
        return static_cast<BYTE>(v > 255 ? 255 : v < 0 ? 0 : std::floor(v));
    };
    p[2] = store(r);
    p[1] = store(g);
    p[0] = store(b);
}

} // namespace zephra::model
