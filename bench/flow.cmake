# Whole two-sided cards through the loaded driver, against copying the pages.
zephra_bench(flow_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/flow_bench.cpp
             LIBS zephra_front zephra_engine zephra_spooler zephra_common)
target_include_directories(flow_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
target_compile_definitions(flow_bench PRIVATE ZEPHRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(flow_bench zephraq7 zpfile)
