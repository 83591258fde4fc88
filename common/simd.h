// The vector units of the processor the module runs on, looked up once,
// for the imaging loops that have a vector form beside their portable one.
// The portable loop is the rule; a vector form must give the same bytes.
#pragma once

#include "win_types.h"

struct SimdUnits {
    // AVX-512 foundation, byte and word, vector length and byte permutes.
    bool Avx512;
    // Galois-field affine transforms (8 x 8 bit matrices), with Avx512.
    bool Gfni;
    // Byte and word compress and expand, with Avx512.
    bool Vbmi2;
    bool Avx2;
    bool Bmi2;
};

// What the loops may use: the processor's units, unless portable code has
// been asked for.
const SimdUnits& ImagingSimd();

// Makes every loop take its portable form (TRUE) or what the processor has
// (FALSE); for tests that check the two forms against each other, and for
// measuring. Not meant to be switched while a side is being imaged.
void UsePortableImaging(BOOL portable);
