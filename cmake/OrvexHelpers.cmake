# Shared build helpers. Every module links its own copy of the static class libraries;
# platform is the one shared library all modules link.

# Named mutexes and lock files live in the user's runtime directory: each test has its own, so
# tests run side by side (or another checkout's suite) never hold each other's instance locks.
function(orvex_test_runtime name out)
  set(runtime ${CMAKE_BINARY_DIR}/test-runtime/${name})
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out} ${runtime} PARENT_SCOPE)
endfunction()

# orvex_uses_qt(out pattern lib ...): whether the libraries bring a library whose target name
# matches the pattern ("^Qt6::" for any of Qt's) into a program's compile (directly or through the
# libraries they link publicly). Qt compiles its users as position-independent code.
function(orvex_uses_qt out pattern)
  set(${out} FALSE PARENT_SCOPE)
  set(pending ${ARGN})
  set(seen)
  # (A list is tested by its text: one ending in -NOTFOUND would read as false.)
  while(NOT "${pending}" STREQUAL "")
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    if(lib MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(NOT next)
      continue()
    endif()
    foreach(item IN LISTS next)
      # Private links of static libraries ($<LINK_ONLY:...>) bring no headers or definitions.
      if(NOT item MATCHES "^\\$<")
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
endfunction()

# orvex_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [NO_MAIN] [ON_X])
# A GoogleTest program run by ctest with Qt's offscreen platform; with ON_X, on a virtual X server
# of its own with Qt's X11 platform (where Xvfb and XTest are installed; else it is not built).
function(orvex_add_test)
  cmake_parse_arguments(T "NO_MAIN;ON_X" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_ON_X AND NOT ORVEX_WITH_XVFB)
    return()
  endif()
  # A program main shared by several tests (a file named *_main.cpp) is compiled once per build,
  # with the libraries of the first test that names it, and its object linked into each.
  set(sources)
  foreach(source ${T_SOURCES})
    if(source MATCHES "_main\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      string(MAKE_C_IDENTIFIER "orvex_shared_${relative}" shared)
      if(NOT TARGET ${shared})
        add_library(${shared} OBJECT ${path})
        target_link_libraries(${shared} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
      endif()
      list(APPEND sources $<TARGET_OBJECTS:${shared}>)
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_executable(${T_NAME} ${sources})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ORVEX_RUN_DIR="${ORVEX_RUN_DIR}")
  if(TARGET orvex_test_headers_plain)
    # Tests of windows: of our window libraries, or of Qt's widgets named by the test itself (every
    # program of ours links them through platform, most use few of them).
    orvex_uses_qt(uses_windows "^(manipulator_ui|panels|kth9_ui|shell_core|form_plugins_common)$" ${T_LIBS})
    orvex_uses_qt(uses_qt "^Qt6::" ${T_LIBS})
    if(uses_windows OR "Qt6::Widgets" IN_LIST T_LIBS)
      target_precompile_headers(${T_NAME} REUSE_FROM orvex_test_headers_windows)
    elseif(uses_qt)
      target_precompile_headers(${T_NAME} REUSE_FROM orvex_test_headers_qt)
    else()
      target_precompile_headers(${T_NAME} REUSE_FROM orvex_test_headers_plain)
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  orvex_test_runtime(${T_NAME} runtime)
  if(T_ON_X)
    add_test(NAME ${T_NAME} COMMAND ${ORVEX_WITH_XVFB} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVEX_RUN_DIR=${ORVEX_RUN_DIR};XDG_RUNTIME_DIR=${runtime};${ORVEX_X_TEST_ENV}")
  orvex_share_processors_at_end()
endfunction()

# orvex_add_python_test(NAME name SCRIPT file.py [TIMEOUT s] [ENVIRONMENT VAR=value ...] [ON_X])
# A test script run by Debian's interpreter (/usr/bin/python3, which has python3-zmq) with Qt's
# offscreen platform (ON_X: on a virtual X server of its own) and a runtime directory of its own. Python itself is not built with the
# sanitizers: a sanitized library loaded into it needs the runtime preloaded, and the interpreter's
# own arenas are not leaks of ours.
function(orvex_add_python_test)
  cmake_parse_arguments(T "ON_X" "NAME;SCRIPT;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(T_ON_X AND NOT ORVEX_WITH_XVFB)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  orvex_test_runtime(${T_NAME} runtime)
  set(env "QT_QPA_PLATFORM=offscreen" "ORVEX_RUN_DIR=${ORVEX_RUN_DIR}" "PYTHONDONTWRITEBYTECODE=1"
          "XDG_RUNTIME_DIR=${runtime}" ${ORVEX_X_TEST_ENV} ${T_ENVIRONMENT})
  # On a virtual screen the runtime is preloaded into the script alone (with_xvfb sets it), not
  # into the X server and the shell that start it.
  set(preload LD_PRELOAD)
  if(T_ON_X)
    set(preload ORVEX_PRELOAD)
  endif()
  if(SANITIZE MATCHES "address")
    list(APPEND env "${preload}=${ORVEX_SANITIZER_RUNTIME}" "ASAN_OPTIONS=detect_leaks=0")
  elseif(SANITIZE MATCHES "thread")
    # The runtime first, then Qt's pool on the caller (tests/support/tsan).
    list(APPEND env "${preload}=${ORVEX_SANITIZER_RUNTIME}:${ORVEX_TSAN_PRELOAD}")
  endif()
  if(T_ON_X)
    add_test(NAME ${T_NAME} COMMAND ${ORVEX_WITH_XVFB} /usr/bin/python3 ${T_SCRIPT})
  else()
    add_test(NAME ${T_NAME} COMMAND /usr/bin/python3 ${T_SCRIPT})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  orvex_share_processors_at_end()
endfunction()

# orvex_add_benchmark(NAME name SOURCES ... [LIBS ...]): built only when Google Benchmark is found.
function(orvex_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# orvex_add_plugin(NAME name DIR run/sub/dir SOURCES ... LIBS ...): a module loaded with dlopen,
# placed in the run directory under DIR with the name NAME.so (no "lib" prefix).
function(orvex_add_plugin)
  cmake_parse_arguments(P "" "NAME;DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${P_NAME} MODULE ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ORVEX_RUN_DIR}/${P_DIR})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  orvex_links_whole(${P_NAME})
endfunction()

# orvex_links_whole(target): a module's link fails on a symbol nothing defines, rather than its
# load. The fuzz build (clang) links its sanitizer runtime into programs only, so its modules take
# it from the program that loads them: there the check is left out.
function(orvex_links_whole target)
  if(NOT (SANITIZE AND ORVEX_FUZZ))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# orvex_seed_test_costs(table): gives a new build directory ctest's record of how long each test
# took, from the table (comment lines start with #). Without it a first run (every CI run) starts
# the tests in the order they were declared, and a long one started last holds up the end.
function(orvex_seed_test_costs table)
  set(record ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
  if(EXISTS ${record})
    return()
  endif()
  file(STRINGS ${table} entries REGEX "^[^#]")
  list(JOIN entries "\n" text)
  file(WRITE ${record} "${text}\n---\n")
endfunction()
