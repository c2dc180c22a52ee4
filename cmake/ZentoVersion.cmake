# The version header of a build, ${ZENTO_VERSION_DIR}/zento_version.h (cmake/source_commit.cmake): the
# project's version and the commit of the source. It is written at every build, from git's HEAD, so that a
# new commit is seen without configuring again; a build of an unchanged commit compiles nothing anew.
find_package(Git QUIET)
set(ZENTO_SOURCE_COMMIT "" CACHE STRING
    "The source's commit where the source is no git checkout (hex digits; empty: git's HEAD, if any)")
set(ZENTO_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
add_custom_target(zento_version_header
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION} -DGIT=${GIT_EXECUTABLE}
            -DGIVEN=${ZENTO_SOURCE_COMMIT} -DOUTPUT=${ZENTO_VERSION_DIR}/zento_version.h
            -P ${CMAKE_SOURCE_DIR}/cmake/source_commit.cmake
    BYPRODUCTS ${ZENTO_VERSION_DIR}/zento_version.h
    VERBATIM)
