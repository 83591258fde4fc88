# Printing through CUPS: the filter run as CUPS runs it, and whole jobs
# through a private cupsd the test starts and stops.
zephra_test(tools_cups_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cups_support.cpp ${CMAKE_CURRENT_LIST_DIR}/filter_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp
    LIBS zephra_cups zephra_front zephra_inspect zephra_tool_core)
target_compile_definitions(tools_cups_test PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>"
                                                   ZEPHRA_FILTER="$<TARGET_FILE:rastertozephra>")
add_dependencies(tools_cups_test zephra rastertozephra zephraq7 zpfile zephr7ui)
