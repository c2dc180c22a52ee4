# Throughput of the ZIP archive reader's decoders; bench/zip_decode.sh runs it beside unzip and 7z.
add_executable(zip-decode-bench ${CMAKE_CURRENT_LIST_DIR}/zip_decode.cpp)
target_link_libraries(zip-decode-bench PRIVATE zento_formats)
zento_warnings(zip-decode-bench)
