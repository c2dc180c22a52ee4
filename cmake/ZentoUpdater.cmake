# zento_package_keys_file(<out> <key...>): the minisign public keys of a build in <out>, one base64 line each.
# A key is given as that line or as the path of a minisign.pub holding it; anything else stops the configure.
function(zento_package_keys_file out)
    set(lines "")
    foreach(key ${ARGN})
        if(EXISTS "${key}")
            file(STRINGS "${key}" candidates REGEX "^RW[A-Za-z0-9+/]+$")
            list(LENGTH candidates found)
            if(NOT found EQUAL 1)
                message(FATAL_ERROR "${key} holds no minisign public key line")
            endif()
            set(key "${candidates}")
        endif()
        # "Ed", an 8-byte key id and a 32-byte key: 42 bytes, 56 base64 characters without padding.
        string(LENGTH "${key}" key_length)
        if(NOT key MATCHES "^RW[A-Za-z0-9+/]+$" OR NOT key_length EQUAL 56)
            message(FATAL_ERROR "Not a minisign public key (its base64 line, or a file holding one): ${key}")
        endif()
        string(APPEND lines "${key}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT "${lines}" NEWLINE_STYLE UNIX)
endfunction()

# zento_build_settings(<out.cpp> URL <manifest url or empty> CA_FILE <pem or empty> [KEYS <key...>]): the one
# source that tells builds of the updater apart, `zento::build_config::manifest_url`, `extra_roots` and
# `package_keys` as bytes. The product leaves the first two empty; a test build names a loopback manifest URL
# and a CA that is appended to the embedded roots. Keys (zento_package_keys_file) make every run require a
# package signed by one of them. Nothing of this is read at run time.
function(zento_build_settings out)
    cmake_parse_arguments(arg "" "URL;CA_FILE" "KEYS" ${ARGN})
    get_filename_component(name ${out} NAME_WE)
    set(ca_file "${arg_CA_FILE}")
    if(NOT ca_file)
        set(ca_file ${CMAKE_BINARY_DIR}/generated/empty.pem)
        file(WRITE ${ca_file} "")
    endif()
    # A URL holds no "<", so nothing in it reads as a generator expression.
    set(url_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest_url.txt)
    file(GENERATE OUTPUT ${url_file} CONTENT "${arg_URL}")
    set(keys_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_package_keys.txt)
    zento_package_keys_file(${keys_file} ${arg_KEYS})
    zento_embed_files(${out} zento::build_config manifest_url ${url_file} extra_roots ${ca_file} package_keys
                      ${keys_file})
endfunction()

# zento_add_updater(<target> URL <manifest url or empty> CA_FILE <pem or empty> [KEYS <key...>]): the windowed
# updater, the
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

# zento_add_headless(<target> [KEYS <key...>]): the headless runner (tools/headless.cpp) requiring packages
# signed by these keys; without keys it reads no signature.
function(zento_add_headless target)
    cmake_parse_arguments(arg "" "" "KEYS" ${ARGN})
    set(keys_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_package_keys.txt)
    zento_package_keys_file(${keys_file} ${arg_KEYS})
    set(keys_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}_package_keys.cpp)
    zento_embed_files(${keys_cpp} zento::headless package_keys ${keys_file})
    add_executable(${target} ${CMAKE_SOURCE_DIR}/tools/headless.cpp ${keys_cpp})
    target_link_libraries(${target} PRIVATE zento_update zento_version)
    zento_warnings(${target})
endfunction()
