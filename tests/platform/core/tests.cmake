zephra_test(platform_core_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pool_test.cpp ${CMAKE_CURRENT_LIST_DIR}/services_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
    LIBS zephra_engine zephra_spooler zephra_base)
add_dependencies(platform_core_test zpfile)
