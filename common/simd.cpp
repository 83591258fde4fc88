/*
 * Each query picks between the detected units and an all-false set, so switching to portable code
 * and back never repeats the detection.
 */
#include "common/simd.h"

namespace {

SimdUnits Detect() {
    // Starts all false, which is the whole answer on a processor that is not x86.
    SimdUnits u{};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    u.Avx2 = __builtin_cpu_supports("avx2") != 0;
    u.Bmi2 = __builtin_cpu_supports("bmi2") != 0;
    u.Avx512 = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
    // GFNI without all four AVX-512 parts above counts as absent.
    u.Gfni = u.Avx512 && __builtin_cpu_supports("gfni") != 0;
#endif
    return u;
}

const SimdUnits kPortable{};

bool portableOnly = false;

} // namespace

const SimdUnits& ImagingSimd() {
    static const SimdUnits units = Detect();
    return portableOnly ? kPortable : units;
}

void UsePortableImaging(BOOL portable) {
    portableOnly = portable != FALSE;
}
