# The one entry point for pages as pixels, on the built driver.
zephra_test(engine_pages_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_test.cpp
    LIBS zephra_pages zephra_front zephra_engine zephra_spooler zephra_inspect zephra_common)
add_dependencies(engine_pages_test zephraq7 zpfile)
