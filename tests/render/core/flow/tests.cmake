# The document and page flow of the rendering module, on whole documents.
zephra_test(render_flow_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/flow_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/flow_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/flow_fault_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/flow_start_test.cpp
    LIBS zephra_render zephra_engine zephra_spooler)
add_dependencies(render_flow_test zephraq7 zpfile)
