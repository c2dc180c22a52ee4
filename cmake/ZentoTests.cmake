# The test suite's functions, included by the top-level CMakeLists.txt before any folder is added, so that each
# folder of tests/ and bench/ may use them whatever the order of the folders.
find_package(GTest REQUIRED)
include(GoogleTest)

# zento_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]): one GoogleTest executable,
# its cases in CTest. Label "threads": also run under ThreadSanitizer; "no_sanitizer": not under ASan/UBSan.
function(zento_test name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    if(arg_LABELS)
        list(APPEND arg_PROPERTIES LABELS "${arg_LABELS}")
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} zento_test_support GTest::gtest GTest::gtest_main)
    zento_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
endfunction()

# zento_test_ca(<dir>): a test CA and server certificates for 127.0.0.1 in <dir> at configure time, for test
# builds that embed the CA. The certificates are valid for two days: made anew when older than one.
function(zento_test_ca dir)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    string(TIMESTAMP now "%s")
    set(ca_made 0)
    if(EXISTS ${dir}/ca.pem)
        file(TIMESTAMP ${dir}/ca.pem ca_made "%s")
    endif()
    math(EXPR ca_age "${now} - ${ca_made}")
    if(ca_age GREATER 86400)
        file(REMOVE_RECURSE ${dir})
        execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/harness/servers/test_ca.py ${dir}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endfunction()

# zento_test_keys(<dir> <name...>): minisign key pairs <dir>/<name>.pub and .key without a password, made at
# configure time by the minisign tool when missing (keys do not expire).
function(zento_test_keys dir)
    find_program(MINISIGN minisign REQUIRED)
    foreach(name ${ARGN})
        if(NOT EXISTS ${dir}/${name}.pub OR NOT EXISTS ${dir}/${name}.key)
            file(MAKE_DIRECTORY ${dir})
            execute_process(COMMAND ${MINISIGN} -G -f -W -p ${dir}/${name}.pub -s ${dir}/${name}.key
                            INPUT_FILE /dev/null OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
endfunction()

# The Python drivers run with the repository root as their import root (harness/ and their own packages) and
# write no bytecode caches into the tree.
set(zento_python_environment PYTHONPATH=${CMAKE_SOURCE_DIR} PYTHONDONTWRITEBYTECODE=1)

# zento_python_test(<name> <module> <arguments...>): a test driven by a Python module of this repository.
function(zento_python_test name module)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} -m ${module} ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${zento_python_environment}")
endfunction()

# zento_python_cases(<prefix> <module> [SERIAL] [TIMEOUT <seconds>] ARGS <arguments...>): a test <prefix><case>
# for each case that `<module> --list` names (harness/cases.py), run as `<module> <case> <arguments...>` and
# holding the resources named beside the case as locks; with SERIAL each runs alone. A case that cannot run
# here exits 77 (harness.cases.SKIPPED) and counts as skipped. The list is read again whenever the module
# changes.
function(zento_python_cases prefix module)
    cmake_parse_arguments(arg "SERIAL" "TIMEOUT" "ARGS" ${ARGN})
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    string(REPLACE "." "/" module_file ${module})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${module_file}.py
                 ${CMAKE_SOURCE_DIR}/harness/cases.py)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${zento_python_environment} ${Python3_EXECUTABLE} -m ${module}
                            --list
                    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line ${lines})
        string(REPLACE " " ";" words "${line}")
        list(POP_FRONT words case)
        zento_python_test(${prefix}${case} ${module} ${case} ${arg_ARGS})
        set_tests_properties(${prefix}${case} PROPERTIES SKIP_RETURN_CODE 77)
        if(arg_TIMEOUT)
            set_tests_properties(${prefix}${case} PROPERTIES TIMEOUT ${arg_TIMEOUT})
        endif()
        if(words)
            set_tests_properties(${prefix}${case} PROPERTIES RESOURCE_LOCK "${words}")
        endif()
        if(arg_SERIAL)
            set_tests_properties(${prefix}${case} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endfunction()
