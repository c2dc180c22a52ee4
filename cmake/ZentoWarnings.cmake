# Warnings for every target of ours; third-party headers come in as system includes.
function(zento_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
        -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
        $<$<BOOL:${ZENTO_WERROR}>:-Werror>)
endfunction()
option(ZENTO_WERROR "Treat warnings as errors" ON)
