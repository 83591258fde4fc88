# The CUPS filter against zephra print for the same pages, and the raster
# reading that is all the filter adds.
zephra_bench(cups_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cups_bench.cpp
             LIBS zephra_cups zephra_front)
target_include_directories(cups_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
target_compile_definitions(cups_bench PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>"
                                              ZEPHRA_FILTER="$<TARGET_FILE:rastertozephra>"
                                              ZEPHRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(cups_bench zephra rastertozephra zephraq7 zpfile zephr7ui)
