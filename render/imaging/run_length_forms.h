// The forms of the run-length coder, for the tests and benchmarks that set
// them against each other on one machine; the module calls CompressLine,
// which takes the best form the processor has.
#pragma once

#include "win_types.h"

enum RunLengthForm {
    kRunLengthPortable,
    kRunLengthAvx2,
    kRunLengthAvx512,
};

// CompressLine in the given form; the processor must have its units.
DWORD CompressLineAs(RunLengthForm form, const BYTE* input, DWORD length, BYTE* output);
