# zephra print of whole jobs from images to the default printer's file port,
# run as a process: cards per second and the process's peak memory.
zephra_bench(print_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp LIBS)
target_compile_definitions(print_bench PRIVATE ZEPHRA_TOOL="$<TARGET_FILE:zephra>"
                                               ZEPHRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(print_bench PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(print_bench zephra)
