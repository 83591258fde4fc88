# Every library, module and tool declares, in its own CMakeLists.txt, what it
# stands on, in the way LLVM's components declare theirs: one line names the
# libraries it uses, and the build then holds it to that line.
#
#   zephra_library(<name> STATIC|SHARED|MODULE|EXECUTABLE
#                  [MODULE_CODE common|render|ui]
#                  [USES <libraries>...] [USES_PRIVATE <libraries>...]
#                  SOURCES <files>...)
#
# USES are linked PUBLIC (PRIVATE for a module or an executable), USES_PRIVATE
# PRIVATE. A library owns the headers of the folder it is declared in
# (subfolders that declare their own library are theirs), and the build fails
# when
#   - one of its files includes a header of a library it does not use, or of
#     a folder no library owns, or a header that is not there, or reaches it
#     through "..";
#   - one of its files includes a third-party header (zephra_external_headers
#     below) whose package it does not use;
#   - it links anything its line does not name (a later target_link_libraries
#     of its own);
#   - it is module code (MODULE_CODE) and includes a header outside the
#     module libraries it uses, common/ and platform/include/, or a language
#     header outside kModuleLanguageHeaders, or uses a library of the other
#     module (render and ui never see each other).
# platform/include/, the platform's declarations, is open to every library.
# Tests and benchmarks are not held to the rule.
#
# Every library, module and executable under common/, render/, ui/,
# platform/ and tools/ is made by zephra_library (a helper that makes one
# calls it); one made by add_library or add_executable fails the configure,
# unless all its sources are generated.
# A new library adds its own zephra_library line and nothing else; a new
# third-party package adds one zephra_external_headers line.

set(ZEPHRA_MODULE_LANGUAGE_HEADERS
    cstddef cstdint cstring climits cmath cstdio cstdarg type_traits limits utility array new
    immintrin.h
    CACHE INTERNAL "The language headers module code may include")

# zephra_external_headers(<package target or library> <header patterns>...)
# Patterns are regular expressions matched against the text between < and >.
function(zephra_external_headers package)
    foreach(pattern ${ARGN})
        set_property(GLOBAL APPEND PROPERTY ZEPHRA_EXTERNAL_HEADERS "${pattern}=${package}")
    endforeach()
endfunction()

zephra_external_headers(CLI11::CLI11 "^CLI/")
zephra_external_headers(nlohmann_json::nlohmann_json "^nlohmann/")
zephra_external_headers(PkgConfig::SQLITE3 "^sqlite3[.]h$")
zephra_external_headers(PkgConfig::LIBPNG "^png[.]h$")
zephra_external_headers(PkgConfig::FRONT_DEPS "^png[.]h$" "^jpeglib[.]h$" "^hb(-[a-z]+)?[.]h$"
                        "^ft2build[.]h$" "^freetype/" "^fontconfig/")
zephra_external_headers(GTest::gtest "^gtest/" "^gmock/")
zephra_external_headers(benchmark::benchmark "^benchmark/")

function(zephra_library name kind)
    cmake_parse_arguments(ARG "" "MODULE_CODE" "USES;USES_PRIVATE;SOURCES" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zephra_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(kind STREQUAL "EXECUTABLE")
        add_executable(${name} ${ARG_SOURCES})
        set(scope PRIVATE)
    elseif(kind MATCHES "^(STATIC|SHARED|MODULE)$")
        add_library(${name} ${kind} ${ARG_SOURCES})
        set(scope PUBLIC)
        if(kind STREQUAL "MODULE")
            set(scope PRIVATE)
        endif()
    else()
        message(FATAL_ERROR "zephra_library(${name}): kind ${kind} is not STATIC, SHARED, "
                            "MODULE or EXECUTABLE")
    endif()
    if(ARG_USES)
        target_link_libraries(${name} ${scope} ${ARG_USES})
    endif()
    if(ARG_USES_PRIVATE)
        target_link_libraries(${name} PRIVATE ${ARG_USES_PRIVATE})
    endif()
    if(ARG_MODULE_CODE)
        if(NOT ARG_MODULE_CODE MATCHES "^(common|render|ui)$")
            message(FATAL_ERROR "zephra_library(${name}): MODULE_CODE is common, render or ui")
        endif()
        zephra_module_code(${name})
    else()
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}
                                                  ${CMAKE_SOURCE_DIR}/platform/include)
    endif()

    file(RELATIVE_PATH home ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(files "")
    foreach(s ${ARG_SOURCES})
        get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        # Generated sources are the generator's business.
        if(NOT s MATCHES "^${CMAKE_BINARY_DIR}/")
            list(APPEND files ${s})
        endif()
    endforeach()
    set_target_properties(${name} PROPERTIES
        ZEPHRA_HOME "${home}" ZEPHRA_FILES "${files}" ZEPHRA_MODULE "${ARG_MODULE_CODE}"
        ZEPHRA_USES "${ARG_USES};${ARG_USES_PRIVATE}")
    set_property(GLOBAL APPEND PROPERTY ZEPHRA_LIBRARIES ${name})
    # The first library declared in a folder with sources of its own owns
    # the folder's headers.
    get_property(owners GLOBAL PROPERTY ZEPHRA_FOLDER_OWNERS)
    set(owned FALSE)
    if(NOT files)
        set(owned TRUE)
    endif()
    foreach(pair ${owners})
        if(pair MATCHES "^${home}=")
            set(owned TRUE)
        endif()
    endforeach()
    if(NOT owned)
        set_property(GLOBAL APPEND PROPERTY ZEPHRA_FOLDER_OWNERS "${home}=${name}")
    endif()
endfunction()

# Strips what a link item says about how it links, leaving what it links.
function(_zephra_link_item item out)
    if(item MATCHES "^\\$<LINK_LIBRARY:[A-Z_]+,(.+)>$")
        set(item "${CMAKE_MATCH_1}")
    elseif(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(item "${CMAKE_MATCH_1}")
    endif()
    set(${out} "${item}" PARENT_SCOPE)
endfunction()

# The targets that build code in a folder and the folders below it, from
# the folders of the declared trees only.
function(_zephra_code_targets dir out)
    set(found "")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    string(REPLACE ";" "|" trees "${ZEPHRA_DECLARED_TREES}")
    if(rel MATCHES "^(${trees})(/|$)")
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(t ${targets})
            get_target_property(type ${t} TYPE)
            if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$|^EXECUTABLE$")
                list(APPEND found ${t})
            endif()
        endforeach()
    endif()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(d ${subdirs})
        _zephra_code_targets(${d} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Called once, after every folder is read: checks the links now and writes
# one include check per library into the build.
function(zephra_check_layers)
    get_property(libraries GLOBAL PROPERTY ZEPHRA_LIBRARIES)
    set(undeclared "")
    _zephra_code_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(t ${targets})
        list(FIND libraries ${t} at)
        # A library of generated sources only (a resource table) has no
        # file of ours to hold to a rule.
        get_target_property(dir ${t} SOURCE_DIR)
        get_target_property(sources ${t} SOURCES)
        set(ours FALSE)
        foreach(s ${sources})
            get_filename_component(s "${s}" ABSOLUTE BASE_DIR ${dir})
            if(NOT s MATCHES "^${CMAKE_BINARY_DIR}/" AND NOT s MATCHES "^\\$<")
                set(ours TRUE)
            endif()
        endforeach()
        if(at EQUAL -1 AND ours)
            file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${dir})
            list(APPEND undeclared
                 "${t} (${dir}/CMakeLists.txt) is made without its zephra_library line")
        endif()
    endforeach()
    get_property(owners GLOBAL PROPERTY ZEPHRA_FOLDER_OWNERS)
    get_property(externals GLOBAL PROPERTY ZEPHRA_EXTERNAL_HEADERS)
    set(rules_dir ${CMAKE_BINARY_DIR}/include_rules)
    set(problems ${undeclared})
    set(stamps "")
    # The files every library of a folder lists, for the check that none of
    # the folder's sources is left out.
    foreach(lib ${libraries})
        get_target_property(home ${lib} ZEPHRA_HOME)
        get_target_property(files ${lib} ZEPHRA_FILES)
        string(MAKE_C_IDENTIFIER "${home}" key)
        list(APPEND listed_${key} ${files})
    endforeach()
    foreach(lib ${libraries})
        get_target_property(home ${lib} ZEPHRA_HOME)
        get_target_property(files ${lib} ZEPHRA_FILES)
        get_target_property(module ${lib} ZEPHRA_MODULE)
        get_target_property(declared ${lib} ZEPHRA_USES)
        set(uses "")
        foreach(item ${declared})
            _zephra_link_item("${item}" item)
            list(APPEND uses "${item}")
        endforeach()
        list(REMOVE_ITEM uses "")

        # Links: nothing beyond the declaration.
        get_target_property(links ${lib} LINK_LIBRARIES)
        get_target_property(ilinks ${lib} INTERFACE_LINK_LIBRARIES)
        foreach(item ${links} ${ilinks})
            _zephra_link_item("${item}" item)
            if(item MATCHES "^-" OR item MATCHES "NOTFOUND$")
                continue()
            endif()
            list(FIND uses "${item}" at)
            if(at EQUAL -1)
                list(APPEND problems "${lib} links ${item}, which its zephra_library line does not name")
            endif()
        endforeach()

        # What its files may include.
        set(dirs "platform/include" "${home}")
        set(packages "")
        foreach(used ${uses})
            if(TARGET ${used})
                get_target_property(used_home ${used} ZEPHRA_HOME)
                get_target_property(used_module ${used} ZEPHRA_MODULE)
            else()
                set(used_home "used_home-NOTFOUND")
                set(used_module "")
            endif()
            if(module AND used_module AND NOT used_module STREQUAL module
               AND NOT used_module STREQUAL "common")
                list(APPEND problems
                     "${lib} (${module} module code) uses ${used} of the ${used_module} module")
            endif()
            if(used_home)
                # Module code sees module libraries' headers, and of the
                # platform only platform/include.
                if(NOT module OR used_module)
                    list(APPEND dirs "${used_home}")
                endif()
            else()
                list(APPEND packages "${used}")
            endif()
        endforeach()
        string(MAKE_C_IDENTIFIER "${home}" key)
        set(owns_home FALSE)
        list(FIND owners "${home}=${lib}" at)
        if(NOT at EQUAL -1)
            set(owns_home TRUE)
        endif()
        set(rules ${rules_dir}/${lib}.cmake)
        set(stamp ${rules_dir}/${lib}.stamp)
        file(GENERATE OUTPUT ${rules} CONTENT
"set(LIBRARY \"${lib}\")
set(ROOT \"${CMAKE_SOURCE_DIR}\")
set(HOME \"${home}\")
set(FILES \"${files}\")
set(OWNS_HOME ${owns_home})
set(FOLDER_FILES \"${listed_${key}}\")
set(MODULE \"${module}\")
set(ALLOWED_DIRS \"${dirs}\")
set(PACKAGES \"${packages}\")
set(OWNERS \"${owners}\")
set(EXTERNALS \"${externals}\")
set(LANGUAGE_HEADERS \"${ZEPHRA_MODULE_LANGUAGE_HEADERS}\")
set(STAMP \"${stamp}\")
")
        add_custom_command(
            OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${ZEPHRA_CMAKE_DIR}/CheckIncludes.cmake
            DEPENDS ${rules} ${ZEPHRA_CMAKE_DIR}/CheckIncludes.cmake ${files}
            DEPFILE ${stamp}.d
            COMMENT "Checking what ${lib} includes"
            VERBATIM)
        list(APPEND stamps ${stamp})
    endforeach()
    if(problems)
        string(REPLACE ";" "\n  " problems "${problems}")
        message(FATAL_ERROR "The libraries break their declarations:\n  ${problems}")
    endif()
    add_custom_target(zephra_include_rules ALL DEPENDS ${stamps})
endfunction()

set(ZEPHRA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# The folders whose every library, module and tool is declared; tests,
# benchmarks and examples are not.
set(ZEPHRA_DECLARED_TREES common render ui platform tools)
