# zento_embed_files(<out.cpp> <namespace> <symbol> <input> [<symbol> <input>...]): a translation unit that
# holds the bytes of each <input> as `extern const std::span<const unsigned char> <namespace>::<symbol>`.
function(zento_embed_files out ns)
    set(symbols "")
    set(inputs "")
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs symbol input)
        list(APPEND symbols ${symbol})
        list(APPEND inputs ${input})
    endwhile()
    # One argument each: a list would be split into several.
    string(REPLACE ";" "|" symbol_arg "${symbols}")
    string(REPLACE ";" "|" input_arg "${inputs}")
    list(JOIN inputs ", " shown_inputs)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUTS=${input_arg} -DOUTPUT=${out} -DNAMESPACE=${ns} -DSYMBOLS=${symbol_arg}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        COMMENT "Embedding ${shown_inputs}"
        VERBATIM)
endfunction()
