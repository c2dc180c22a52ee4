# zento_build_settings(<out.cpp> URL <manifest url or empty> CA_FILE <pem or empty>): the one source that
# tells builds of the updater apart, `zento::build_config::manifest_url` and `extra_roots` as bytes. The
# product leaves both empty; a test build names a loopback manifest URL and a CA that is appended to the
# embedded roots. Nothing of this is read at run time.
function(zento_build_settings out)
    cmake_parse_arguments(arg "" "URL;CA_FILE" "" ${ARGN})
    get_filename_component(name ${out} NAME_WE)
    set(ca_file "${arg_CA_FILE}")
    if(NOT ca_file)
        set(ca_file ${CMAKE_BINARY_DIR}/generated/empty.pem)
        file(WRITE ${ca_file} "")
    endif()
    # A URL holds no "<", so nothing in it reads as a generator expression.
    set(url_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest_url.txt)
    file(GENERATE OUTPUT ${url_file} CONTENT "${arg_URL}")
    zento_embed_files(${out} zento::build_config manifest_url ${url_file} extra_roots ${ca_file})
endfunction()

# zento_add_updater(<target> URL <manifest url or empty> CA_FILE <pem or empty>): the windowed updater, the
# entry compiled once (src/main) with this build's settings. On Windows every build of it is stripped as it
# ships, its debug information beside it.
function(zento_add_updater target)
    set(settings_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_settings.cpp)
    zento_build_settings(${settings_cpp} ${ARGN})
    add_executable(${target} ${settings_cpp})
    target_link_libraries(${target} PRIVATE zento_updater_main)
    if(WIN32)
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON) # no console window
        zento_split_debug_info(${target})
    endif()
    zento_warnings(${target})
endfunction()
