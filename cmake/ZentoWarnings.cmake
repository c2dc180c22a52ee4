# Warnings for every target of ours; third-party headers come in as system includes.
function(zento_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
        -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
        # g++ 12 at -O3 reports impossible overlaps inside std::string concatenation (GCC bug 105329,
        # fixed in 13) and impossible memcmp bounds inside the sort of byte vectors, so those two
        # diagnostics are off for that compiler alone.
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-stringop-overread>
        # At -O3 it also finds the std::string members of a failure aggregate built in place and destroyed as
        # a temporary "maybe uninitialized" (inside basic_string's own _M_dispose); -O2 builds keep the check.
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-maybe-uninitialized>
        $<$<BOOL:${ZENTO_WERROR}>:-Werror>)
endfunction()
option(ZENTO_WERROR "Treat warnings as errors" ON)
