zephra_test(render_commands_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/header_test.cpp ${CMAKE_CURRENT_LIST_DIR}/magnetic_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/front_header_test.cpp
    LIBS zephra_render zephra_spooler)
