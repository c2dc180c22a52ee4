# libFuzzer targets of the ZIP archive reader and of the inflater; included from CMakeLists.txt here.
# libstdc++ 12 offers std::expected only where __cpp_concepts reads 202002; clang 16 implements what it
# needs but still reports 201907.
target_compile_options(zento_formats PUBLIC -D__cpp_concepts=202002L -Wno-macro-redefined)
target_compile_options(zento_formats PRIVATE -fsanitize=fuzzer-no-link)
foreach(target fuzz_zip_archive fuzz_inflater)
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
    target_link_libraries(${target} PRIVATE zento_formats)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    zento_warnings(${target})
endforeach()
