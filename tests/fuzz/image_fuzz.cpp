// PNG, JPEG and BMP files of the fuzzer's bytes through the image loaders
// of the drawing front.
#include "platform/engine/front/image.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zephra::front::Image image;
    std::string error;
    zephra::front::DecodeImage({data, size}, "fuzz", &image, &error);
    return 0;
}
