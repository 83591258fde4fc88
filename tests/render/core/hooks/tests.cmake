# The page bitmaps and drawing hooks of the rendering module: on the module's
# code with hand-made drawing objects, and through the drawing front on the
# installed module.
zephra_test(render_core_hooks_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/brush_hooks_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/bitmap_hooks_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/black_white_source_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/front_hooks_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/temporary_bitmap_test.cpp
    LIBS zephra_render zephra_engine zephra_front zephra_spooler)
add_dependencies(render_core_hooks_tests zephraq7 zpfile)
