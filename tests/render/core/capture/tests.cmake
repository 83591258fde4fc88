# Capture of magnetic stripe data written as text: on the module's code, and
# through the drawing front on the installed module.
zephra_test(render_core_capture_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/front_capture_test.cpp
    LIBS zephra_render zephra_engine zephra_front zephra_spooler)
add_dependencies(render_core_capture_tests zephraq7 zpfile)
