// Job files of the fuzzer's bytes through the job file parser.
#include "tools/zephra/job_file.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    zephra::tools::ParseJobFile(text, "/nonexistent", &error);
    return 0;
}
