# Module code may include only our own platform declarations, other module
# headers and a short list of language headers; a Linux or library header in
# common/, render/ or ui/ fails this check.
set(allowed_system
    cstddef cstdint cstring climits cmath cstdio cstdarg type_traits limits utility array new)
file(GLOB_RECURSE files ${ROOT}/common/*.h ${ROOT}/common/*.cpp
                        ${ROOT}/render/*.h ${ROOT}/render/*.cpp
                        ${ROOT}/ui/*.h ${ROOT}/ui/*.cpp)
set(bad "")
foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
        if(line MATCHES "<([^>]+)>")
            list(FIND allowed_system "${CMAKE_MATCH_1}" idx)
            if(idx EQUAL -1)
                list(APPEND bad "${f}: ${line}")
            endif()
        elseif(line MATCHES "\"([^\"]+)\"")
            set(inc "${CMAKE_MATCH_1}")
            get_filename_component(dir ${f} DIRECTORY)
            if(NOT EXISTS "${dir}/${inc}" AND NOT EXISTS "${ROOT}/platform/include/${inc}"
               AND NOT EXISTS "${ROOT}/${inc}")
                list(APPEND bad "${f}: ${line}")
            elseif(inc MATCHES "^platform/(engine|spooler|user|cpsui|zpfile|kernel)/")
                list(APPEND bad "${f}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()
if(bad)
    string(REPLACE ";" "\n" bad "${bad}")
    message(FATAL_ERROR "module code includes what it may not:\n${bad}")
endif()
