# zento_embed_file(<out.cpp> <input> <namespace> <symbol>): a translation unit that holds the bytes of
# <input> as `extern const std::span<const unsigned char> <namespace>::<symbol>`.
function(zento_embed_file out input ns symbol)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DNAMESPACE=${ns} -DSYMBOL=${symbol}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        COMMENT "Embedding ${input}"
        VERBATIM)
endfunction()
