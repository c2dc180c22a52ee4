# Settings of the Windows build (cmake/mingw-w64.cmake cross-compiles it).
enable_language(RC)

add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX
                        # the static archives of the prefix, not their DLL forms
                        LZMA_API_STATIC CURL_STATICLIB)

# The icon: the project's own when it is there, otherwise a generated stand-in in the build directory.
set(ZENTO_ICON_FILE ${CMAKE_SOURCE_DIR}/resources/zento_updater.ico)
if(NOT EXISTS ${ZENTO_ICON_FILE})
    set(ZENTO_ICON_FILE ${CMAKE_BINARY_DIR}/generated/placeholder.ico)
    if(NOT EXISTS ${ZENTO_ICON_FILE})
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
        execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/placeholder_icon.py
                                ${ZENTO_ICON_FILE} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    message(STATUS "resources/zento_updater.ico missing: using a generated stand-in icon")
endif()
set(ZENTO_ICON_RC ${CMAKE_BINARY_DIR}/generated/icon.rc)
file(CONFIGURE OUTPUT ${ZENTO_ICON_RC} CONTENT "1 ICON \"@ZENTO_ICON_FILE@\"\n" @ONLY)

# zento_windows_resources(<target>): the icon group and the version resource, compiled in.
function(zento_windows_resources target)
    target_sources(${target} PRIVATE ${ZENTO_ICON_RC} ${CMAKE_SOURCE_DIR}/resources/version.rc)
    set_property(SOURCE ${ZENTO_ICON_RC} APPEND PROPERTY OBJECT_DEPENDS ${ZENTO_ICON_FILE})
endfunction()
