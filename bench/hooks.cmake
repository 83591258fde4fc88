# The bitmap hooks on a card-sized copy, against the engine's own copy.
zephra_bench(hooks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hooks_bench.cpp LIBS zephra_render)
target_include_directories(hooks_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
