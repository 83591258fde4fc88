zephra_test(common_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/devmode_test.cpp ${CMAKE_CURRENT_LIST_DIR}/devmode_fuzz_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/devmode_layout_test.cpp
    LIBS zephra_common)
