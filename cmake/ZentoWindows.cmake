# Settings of the Windows build (cmake/mingw-w64.cmake cross-compiles it).
enable_language(RC)

add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                        # the static archives of the prefix, not their DLL forms
                        LZMA_API_STATIC CURL_STATICLIB)

# zento_windows_resources(<target>): the icon group and the version resource of resources/version.rc.
function(zento_windows_resources target)
    set(rc ${CMAKE_SOURCE_DIR}/resources/version.rc)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/resources)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/zento_updater.ico)
endfunction()

# zento_split_debug_info(<target>): once linked, the executable's debug information moves into <file>.debug
# beside it; the executable keeps no symbols, only the name and checksum of that file (.gnu_debuglink),
# by which a debugger finds it.
function(zento_split_debug_info target)
    set(exe $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${exe} ${exe}.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${exe}.debug ${exe}
        VERBATIM)
endfunction()
