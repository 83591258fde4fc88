# Second-look tests of the page imaging: each behaviour checked against a
# model written here from the rules, independent of the driver's own code.
file(GLOB imaging_model_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
zephra_test(imaging_model_test SOURCES ${imaging_model_test_sources}
    LIBS zephra_render zephra_engine)
