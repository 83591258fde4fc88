zephra_bench(spool_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/spool_bench.cpp
    LIBS zephra_render)
