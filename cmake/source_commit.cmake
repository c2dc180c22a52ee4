# Writes OUTPUT, the version header of a build: the version, its four numbers, and the commit of the source
# in SOURCE_DIR, its first seven hex digits. The commit is GIVEN when set, else git's HEAD (GIT names git)
# when SOURCE_DIR is the top of a git checkout, else "no git commit". Nothing of the time or the folders goes
# in, and the file is rewritten only when its text changes, so that a build of the same commit compiles
# nothing again.
#   cmake -DSOURCE_DIR=... -DVERSION=1.0.0 -DGIT=... -DGIVEN=... -DOUTPUT=... -P source_commit.cmake
set(commit "no git commit")
if(GIVEN)
    string(LENGTH "${GIVEN}" digits)
    if(NOT GIVEN MATCHES "^[0-9a-f]+$" OR digits LESS 7 OR digits GREATER 40)
        message(FATAL_ERROR "ZENTO_SOURCE_COMMIT is '${GIVEN}', not 7 to 40 hex digits of a commit")
    endif()
    string(SUBSTRING "${GIVEN}" 0 7 commit)
elseif(GIT)
    # The prefix is empty at the top of a checkout: a source folder inside some other checkout is none.
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-prefix --verify HEAD
                    OUTPUT_VARIABLE answer RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND answer MATCHES "^\n([0-9a-f]+)\n$")
        string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 commit)
    endif()
endif()

string(REPLACE "." "," numbers "${VERSION}")
string(REGEX MATCHALL "," dots "${numbers}")
list(LENGTH dots count)
while(count LESS 3)
    string(APPEND numbers ",0")
    math(EXPR count "${count} + 1")
endwhile()

set(text "// Written by cmake/source_commit.cmake at every build.
#define ZENTO_VERSION \"${VERSION}\"
#define ZENTO_VERSION_NUMBERS ${numbers}
#define ZENTO_SOURCE_COMMIT \"${commit}\"
#define ZENTO_PRODUCT_VERSION \"${VERSION} (${commit})\"
")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
