# Throughput of the ZIP archive reader's decoders; bench/zip_decode.sh runs it beside unzip and 7z.
add_executable(zip-decode-bench ${CMAKE_CURRENT_LIST_DIR}/zip_decode.cpp)
target_link_libraries(zip-decode-bench PRIVATE zento_formats)
zento_warnings(zip-decode-bench)

# Time to open an archive of many entries; bench/zip_open.sh runs it.
add_executable(zip-open-bench ${CMAKE_CURRENT_LIST_DIR}/zip_open.cpp)
target_link_libraries(zip-open-bench PRIVATE zento_formats)
zento_warnings(zip-open-bench)
