# The include and link rule of cmake/ZephraLibrary.cmake, tried on a small
# tree laid out as the repository is: each case writes one file or line the
# rule forbids (or, for "allowed", one it permits), configures the tree and
# builds its checks, and expects the build to fail, naming the fault.
#
#   cmake -DROOT=<repository> -DWORK=<scratch folder> -DCASE=<name> -P include_rule.cmake
cmake_minimum_required(VERSION 3.25)

# name | file it writes | its text | what the failure says ("" for a build
# that must pass)
set(cases
    "platform-base|render/core/spool.cpp|#include \"platform/base/root.h\"|is a header of zephra_base, which zephra_render_core may not include"
    "ui-module|render/core/spool.cpp|#include \"ui/entry/module.h\"|is a header of zephra_ui, which zephra_render_core may not include"
    "stream-reader|render/core/spool.cpp|#include \"tools/readback/stream.h\"|is a header of zephra_inspect, which zephra_render_core may not include"
    "climbing|render/core/spool.cpp|#include \"../../platform/spooler/store.h\"|climbs with ..; write includes from the root"
    "library-header|render/core/spool.cpp|#include <vector>|<vector> is not a language header module code may include"
    "unknown-folder|render/core/spool.cpp|#include \"tests/support/fixture.h\"|is in tests/support/, which no library owns"
    "missing-header|render/core/spool.cpp|#include \"render/core/gone.h\"|\"render/core/gone.h\" is not there"
    "package-not-used|tools/readback/stream.cpp|#include <nlohmann/json.hpp>|belongs to nlohmann_json::nlohmann_json, which zephra_inspect does not use"
    "unlisted-source|render/core/extra.cpp|// a source of its own|render/core/extra.cpp: listed by no zephra_library line"
    "undeclared-link|render/core/CMakeLists.txt|target_link_libraries(zephra_render_core PUBLIC zephra_base)|zephra_render_core links zephra_base, which its zephra_library line does not name"
    "render-uses-ui|render/core/CMakeLists.txt|zephra_library(zephra_render_more STATIC MODULE_CODE render USES zephra_ui SOURCES spool.cpp)|zephra_render_more (render module code) uses zephra_ui of the ui module"
    "made-without-its-line|render/core/CMakeLists.txt|add_library(zephra_loose STATIC spool.cpp)|zephra_loose (render/core/CMakeLists.txt) is made without its zephra_library line"
    "allowed|render/core/spool.cpp|#include \"render/device/pdev.h\"\n#include \"common/devmode.h\"\n#include \"win_ddi.h\"\n#include <cstring>|")

# The tree: path | text.
set(tree
    "CMakeLists.txt|cmake_minimum_required(VERSION 3.25)\nproject(rule CXX)\ninclude(${ROOT}/cmake/Zephra.cmake)\nforeach(d platform/base platform/spooler common render/device render/core ui/entry tools/readback)\n  add_subdirectory(\${d})\nendforeach()\nzephra_check_layers()"
    "platform/include/win_ddi.h|#pragma once"
    "platform/base/CMakeLists.txt|zephra_library(zephra_base STATIC SOURCES root.cpp)"
    "platform/base/root.h|#pragma once"
    "platform/base/root.cpp|#include \"platform/base/root.h\"\n#include <unistd.h>"
    "platform/spooler/CMakeLists.txt|zephra_library(zephra_spooler STATIC USES zephra_base SOURCES store.cpp)"
    "platform/spooler/store.h|#pragma once\n#include \"platform/base/root.h\""
    "platform/spooler/store.cpp|#include \"platform/spooler/store.h\""
    "common/CMakeLists.txt|zephra_library(zephra_common STATIC MODULE_CODE common SOURCES devmode.cpp)"
    "common/devmode.h|#pragma once\n#include \"win_ddi.h\""
    "common/devmode.cpp|#include \"common/devmode.h\""
    "render/device/CMakeLists.txt|zephra_library(zephra_render_device STATIC MODULE_CODE render USES zephra_common SOURCES pdev.cpp)"
    "render/device/pdev.h|#pragma once\n#include \"common/devmode.h\""
    "render/device/pdev.cpp|#include \"render/device/pdev.h\""
    "render/core/CMakeLists.txt|zephra_library(zephra_render_core STATIC MODULE_CODE render USES zephra_render_device zephra_common SOURCES spool.cpp)"
    "render/core/spool.cpp|#include \"render/device/pdev.h\""
    "ui/entry/CMakeLists.txt|zephra_library(zephra_ui STATIC MODULE_CODE ui USES zephra_common zephra_spooler SOURCES module.cpp)"
    "ui/entry/module.h|#pragma once"
    "ui/entry/module.cpp|#include \"ui/entry/module.h\""
    "tools/readback/CMakeLists.txt|zephra_library(zephra_inspect STATIC SOURCES stream.cpp)"
    "tools/readback/stream.h|#pragma once"
    "tools/readback/stream.cpp|#include \"tools/readback/stream.h\"\n#include <vector>"
    "tests/support/fixture.h|#pragma once")

function(write_entry entry)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE ${WORK}/src/${path} "${text}\n")
endfunction()

set(found FALSE)
foreach(c ${cases})
    string(REPLACE "|" ";" fields "${c}")
    list(GET fields 0 name)
    if(NOT name STREQUAL CASE)
        continue()
    endif()
    set(found TRUE)
    list(GET fields 1 path)
    list(GET fields 2 line)
    list(LENGTH fields n)
    set(expected "")
    if(n GREATER 3)
        list(GET fields 3 expected)
    endif()
endforeach()
if(NOT found)
    message(FATAL_ERROR "no case ${CASE}")
endif()

file(REMOVE_RECURSE ${WORK})
foreach(entry ${tree})
    write_entry("${entry}")
endforeach()
# The case's line goes into the file: appended to a build file, in place
# of a source.
string(REPLACE "\\n" "\n" line "${line}")
if(path MATCHES "CMakeLists.txt$")
    file(APPEND ${WORK}/src/${path} "${line}\n")
else()
    file(WRITE ${WORK}/src/${path} "${line}\n")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/src -B ${WORK}/build -G Ninja
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(result ${configured})
if(configured EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target zephra_include_rules
                    RESULT_VARIABLE result OUTPUT_VARIABLE out2 ERROR_VARIABLE err2)
    string(APPEND out "${out2}")
    string(APPEND err "${err2}")
endif()
# CMake wraps long messages; the words are what matter.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
if(expected STREQUAL "")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "case ${CASE}: the build failed where it should pass:\n${out}\n${err}")
    endif()
else()
    if(result EQUAL 0)
        message(FATAL_ERROR "case ${CASE}: the build passed; it should fail with \"${expected}\"")
    endif()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "case ${CASE}: the build failed without saying \"${expected}\":\n${out}\n${err}")
    endif()
endif()
file(REMOVE_RECURSE ${WORK})
