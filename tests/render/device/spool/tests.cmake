zephra_test(render_spool_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/spool_test.cpp
    LIBS zephra_render zephra_spooler)
