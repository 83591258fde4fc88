// How the imaging loops mark their vector forms: each such function is
// compiled for the units it uses (never the whole file or project, so the
// module runs on any x86-64) and called only when ImagingSimd() reports
// them.
#pragma once

#if defined(__x86_64__)
#define ZEPHRA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
// The same with the Galois-field affine transforms (ImagingSimd().Gfni).
#define ZEPHRA_AVX512_GFNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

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
#endif
