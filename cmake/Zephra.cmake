# Helpers shared by the build files of the modules.

# Module code (common/, render/, ui/) is plain procedural code: no exceptions,
# no RTTI, and only the platform's declarations to include.
function(zephra_module_code target)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/platform/include
                                                ${CMAKE_SOURCE_DIR})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ZephraLibrary.cmake)

# A loadable module is a shared library named as it is installed
# ("zephraq7.dll"), written to the drivers folder, exporting only what its
# sources mark as exported.
function(zephra_loadable_module target name)
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME ${name} SUFFIX ".dll"
        LIBRARY_OUTPUT_DIRECTORY ${ZEPHRA_DRIVER_OUT}
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Sanitizer runtimes (and libFuzzer's coverage hooks) are linked into
    # the executable, not the modules, so only a plain build can insist that
    # a module resolves everything.
    if((NOT ZEPHRA_SANITIZE OR ZEPHRA_SANITIZE STREQUAL "OFF") AND NOT ZEPHRA_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# One test binary per library; tests are discovered so that each case is its
# own CTest entry and the suite runs in parallel.
include(GoogleTest)
function(zephra_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} zephra_test_support GTest::gtest_main
                                            GTest::gmock)
    target_compile_definitions(${target} PRIVATE
        ZEPHRA_DRIVER_DIR="${ZEPHRA_DRIVER_OUT}" ZEPHRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# A module's resources: zephra-rc compiles the resource scripts (.rc) and
# string tables into one source defining the exported ZephraResources
# record, at build time. Makes a static library ${target} of that source
# (for unit tests) and sets ${target}_SOURCE for the module's own build.
# FILES are the images the scripts name, so that changing one rebuilds.
function(zephra_resources target)
    cmake_parse_arguments(ARG "" "MODULE_CODE" "SCRIPTS;STRINGS;FILES" ${ARGN})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    set(headers ${CMAKE_SOURCE_DIR}/platform/include/win_gdi.h
                ${CMAKE_SOURCE_DIR}/platform/include/win_user.h
                ${CMAKE_SOURCE_DIR}/platform/include/win_commctrl.h)
    set(args --out ${out})
    foreach(h ${headers})
        list(APPEND args --define ${h})
    endforeach()
    foreach(s ${ARG_STRINGS})
        list(APPEND args --strings ${s})
    endforeach()
    add_custom_command(
        OUTPUT ${out}
        COMMAND zephra-rc ${args} ${ARG_SCRIPTS}
        DEPENDS zephra-rc ${headers} ${ARG_SCRIPTS} ${ARG_STRINGS} ${ARG_FILES}
        COMMENT "Compiling the resources of ${target}")
    if(ARG_MODULE_CODE)
        zephra_library(${target} STATIC MODULE_CODE ${ARG_MODULE_CODE} SOURCES ${out})
    else()
        # Resources of a test: outside the libraries' rule.
        add_library(${target} STATIC ${out})
        zephra_module_code(${target})
    endif()
    set(${target}_SOURCE ${out} PARENT_SCOPE)
endfunction()
