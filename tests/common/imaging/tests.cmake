# The colour tables and curve file code shared by both modules.
zephra_test(common_imaging_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_tables_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/curve_file_test.cpp
    LIBS zephra_common)
