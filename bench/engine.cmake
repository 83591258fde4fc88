# The engine's rasteriser on a card-sized page.
zephra_bench(engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp LIBS zephra_engine)
