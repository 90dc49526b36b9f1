# Writes the build's identity header: the source commit (40 hex digits; zeros outside a checkout)
# and where the sources come from. Run at every build; the header is replaced only when its text
# changes, so a new commit re-stamps it (one file recompiles, the modules relink) and an unchanged
# one rebuilds nothing.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=.../orvex_build_identity.h -P build_identity.cmake
set(hash "0000000000000000000000000000000000000000")
set(repository "")
find_package(Git QUIET)
if(GIT_FOUND)
  # safe.directory: a checkout owned by another user (CI runs as root) still answers.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -c safe.directory=* -C "${SOURCE_DIR}" rev-parse HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    string(LENGTH "${head}" length)
    if(length EQUAL 40)
      set(hash "${head}")
    endif()
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -c safe.directory=* -C "${SOURCE_DIR}" config --get remote.origin.url
                  OUTPUT_VARIABLE repository OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(repository STREQUAL "")
  set(repository "${SOURCE_DIR}")
endif()
# A user name or a token in the address is never built in.
string(REGEX REPLACE "^([a-zA-Z][a-zA-Z0-9+.-]*://)[^/@]*@" "\\1" repository "${repository}")
string(REPLACE "\\" "\\\\" repository "${repository}")
string(REPLACE "\"" "\\\"" repository "${repository}")
set(text "// Written by cmake/build_identity.cmake at build time.\n#pragma once\n")
string(APPEND text "#define ORVEX_BUILD_HASH \"${hash}\"\n#define ORVEX_BUILD_REPOSITORY \"${repository}\"\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
