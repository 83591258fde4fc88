zephra_test(spooler_job_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/job_test.cpp ${CMAKE_CURRENT_LIST_DIR}/port_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sink_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
    LIBS zephra_spooler zephra_engine)
