// The curve sections of a data file of the fuzzer's bytes, read the way
// both modules read them: the renderer's section parse for the sections a
// document can choose, the interface module's count and names.
#include "common/curve_file.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy that is not terminated: the readers must stay in it.
    const std::vector<char> image(data, data + size);
    const char* text = image.empty() ? nullptr : image.data();
    const auto length = static_cast<DWORD>(image.size());
    for (DWORD n : {DWORD{1}, DWORD{2}, DWORD{3}, DWORD{4}, DWORD{7}, DWORD{99998}}) {
        CurveSet set;
        SetBuiltinCurveSet(1, &set);
        ParseCurveSection(n, text, length, &set);
    }
    const DWORD count = CountFileCurves(text, length);
    for (DWORD n = kFirstFileCurve; n < kFirstFileCurve + count && n < kFirstFileCurve + 16; ++n) {
        const char* name = nullptr;
        DWORD nameLength = 0;
        FindCurveName(n, text, length, &name, &nameLength);
    }
    if (length > 0) {
        ReadCurveInteger(text, length);
    }
    return 0;
}
