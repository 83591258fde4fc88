# The black steps of a side one by one, each form, against copying the page.
zephra_bench(black_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/black_bench.cpp LIBS zephra_render)
target_include_directories(black_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
