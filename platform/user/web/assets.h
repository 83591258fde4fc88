// The page, script and style sheet of the browser front, compiled into the
// server from assets/ so that nothing is read from disk at run time.
#pragma once

#include <string_view>

namespace zephra::user::web::assets {

extern const std::string_view kIndexHtml;
extern const std::string_view kAppJs;
extern const std::string_view kAppCss;
extern const std::string_view kHelpHtml;

} // namespace zephra::user::web::assets
