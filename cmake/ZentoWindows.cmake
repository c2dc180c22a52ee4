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
