# Turns the string table (strings.txt) into the module's exported
# ZephraResources record. Run at build time with IN and OUT set.
file(STRINGS ${IN} lines ENCODING UTF-8)
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t(.*)$")
        message(FATAL_ERROR "${IN}: not an id, a tab and a text: ${line}")
    endif()
    string(APPEND rows "    {${CMAKE_MATCH_1}, u\"${CMAKE_MATCH_2}\"},\n")
    math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ui/resources/strings.txt by GenerateStrings.cmake; edit that file.
#include \"win_user.h\"

namespace {
const ZEPHRA_STRING_RESOURCE kStrings[] = {
${rows}};
} // namespace

ZEPHRA_EXPORT const ZEPHRA_RESOURCES ZephraResources = {${count}, kStrings};
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
