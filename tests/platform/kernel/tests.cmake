zephra_test(kernel_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sync_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/modules_test.cpp
    LIBS zephra_kernel zephra_user)
