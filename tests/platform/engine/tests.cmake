# The graphics engine's surfaces and rasteriser, and the drawing front.
add_library(engine_fake_driver MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_driver.cpp)
target_link_libraries(engine_fake_driver PRIVATE zephra_engine)
target_include_directories(engine_fake_driver PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
set_target_properties(engine_fake_driver PROPERTIES CXX_VISIBILITY_PRESET hidden)

zephra_test(engine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/blt_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/blt_rows_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stretch_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/stretch_gather_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/path_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/dc_test.cpp
    LIBS zephra_engine zephra_front ${CMAKE_DL_LIBS})
add_dependencies(engine_test engine_fake_driver)
# The image tests write JPEG files of their own.
pkg_check_modules(TEST_JPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(engine_test PRIVATE PkgConfig::TEST_JPEG)
target_compile_definitions(engine_test PRIVATE
    FAKE_DRIVER="$<TARGET_FILE:engine_fake_driver>")
