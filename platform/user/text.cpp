// UTF-8 and UTF-16 for hosts of the window system.
#include "platform/base/text.h"
#include "platform/user/host.h"

namespace zephra::user {

std::string Utf8(const std::u16string& text) {
    return base::ToUtf8(text);
}

std::u16string Utf16(const std::string& text) {
    return base::ToUtf16(text);
}

} // namespace zephra::user
