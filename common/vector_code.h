// How the imaging loops mark their vector forms: each such function is
// compiled for the units it uses (never the whole file or project, so the
// module runs on any x86-64) and called only when ImagingSimd() reports
// them.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#define ZEPHRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
// The same with the Galois-field affine transforms (ImagingSimd().Gfni),
// with the bit deposit and extract instructions (ImagingSimd().Bmi2), or
// with both.
#define ZEPHRA_AVX512_GFNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))
#define ZEPHRA_AVX512_BMI2 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")))
#define ZEPHRA_AVX512_GFNI_BMI2                                                                    \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni,bmi2")))

// GCC 12 takes the intrinsics' own "undefined" register starts for
// uninitialised values; the warning is silenced around vector code only.
#if defined(__GNUC__) && !defined(__clang__)
#define ZEPHRA_VECTOR_CODE_BEGIN                                                                   \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")     \
        _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define ZEPHRA_VECTOR_CODE_END _Pragma("GCC diagnostic pop")
#else
#define ZEPHRA_VECTOR_CODE_BEGIN
#define ZEPHRA_VECTOR_CODE_END
#endif

ZEPHRA_VECTOR_CODE_BEGIN
// 48 bytes (sixteen 24-bit pixels) in the low bytes of a register, as a 32
// and a 16-byte access: masked accesses cost several times as much on some
// processors, so they are kept for the short groups at the ends of rows.
ZEPHRA_AVX512 inline __m512i Load48(const unsigned char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    return _mm512_inserti32x4(_mm512_castsi256_si512(low), high, 2);
}
ZEPHRA_AVX512 inline void Store48(unsigned char* p, __m512i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm512_extracti32x4_epi32(v, 2));
}
ZEPHRA_VECTOR_CODE_END
#endif
