# zento_add_updater(<target> URL <manifest url or empty> CA_FILE <pem or empty>)
# The windowed updater. The product leaves both empty; a test build names a loopback manifest URL and a CA
# that is appended to the embedded roots. Nothing of this is read at run time. On Windows every build of it
# is stripped as it ships, its debug information beside it.
function(zento_add_updater target)
    cmake_parse_arguments(arg "" "URL;CA_FILE" "" ${ARGN})
    set(ca_file "${arg_CA_FILE}")
    if(NOT ca_file)
        set(ca_file ${CMAKE_BINARY_DIR}/generated/empty.pem)
        file(WRITE ${ca_file} "")
    endif()
    set(roots_cpp ${CMAKE_BINARY_DIR}/generated/${target}_extra_roots.cpp)
    zento_embed_file(${roots_cpp} ${ca_file} zento::build_config extra_roots)
    add_executable(${target} ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${CMAKE_SOURCE_DIR}/src/main/build_config.cpp
                             ${roots_cpp})
    target_compile_definitions(${target} PRIVATE ZENTO_CONFIG_MANIFEST_URL="${arg_URL}")
    target_link_libraries(${target} PRIVATE zento_ui zento_update)
    if(WIN32)
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON) # no console window
        zento_windows_resources(${target})
        zento_split_debug_info(${target})
    endif()
    zento_warnings(${target})
endfunction()
