# Settings of the Windows build (cmake/mingw-w64.cmake cross-compiles it).
enable_language(RC)

add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                        # the static archives of the prefix, not their DLL forms
                        LZMA_API_STATIC CURL_STATICLIB)

# The same commit gives the same bytes in any folder at any time. The debug information names every file
# relative to the source or the build folder (a debugger is told both with `directory`), the build folder's
# map last so that it wins inside the source folder. The PE time stamp is SOURCE_DATE_EPOCH as configured,
# else 0: the linker and objcopy each stamp the file they write from that variable, and objcopy has no option
# for it, so both run under it.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ZENTO_PE_TIME_STAMP "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(ZENTO_PE_TIME_STAMP 0)
endif()
if(NOT ZENTO_PE_TIME_STAMP MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${ZENTO_PE_TIME_STAMP}', not a number of seconds")
endif()
set(zento_pe_stamped ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZENTO_PE_TIME_STAMP})
set(CMAKE_C_LINKER_LAUNCHER ${zento_pe_stamped})
set(CMAKE_CXX_LINKER_LAUNCHER ${zento_pe_stamped})

# zento_windows_resources(<target>): the icon group and the version resource of resources/version.rc, its
# version and commit from the build's version header (cmake/ZentoVersion.cmake).
function(zento_windows_resources target)
    set(rc ${CMAKE_SOURCE_DIR}/resources/version.rc)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/resources ${ZENTO_VERSION_DIR})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/zento_updater.ico
                 ${ZENTO_VERSION_DIR}/zento_version.h)
    add_dependencies(${target} zento_version_header)
endfunction()

# zento_split_debug_info(<target>): once linked, the executable's debug information moves into <file>.debug
# beside it; the executable keeps no symbols, only the name and checksum of that file (.gnu_debuglink),
# by which a debugger finds it.
function(zento_split_debug_info target)
    set(exe $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${zento_pe_stamped} ${CMAKE_OBJCOPY} --only-keep-debug ${exe} ${exe}.debug
        COMMAND ${zento_pe_stamped} ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${exe}.debug ${exe}
        VERBATIM)
endfunction()
