# The page imaging of the rendering module.
file(GLOB imaging_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
zephra_test(render_imaging_test SOURCES ${imaging_test_sources} LIBS zephra_render)
