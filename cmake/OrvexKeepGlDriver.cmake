# orvex_keep_gl_driver(): in an AddressSanitizer build, every program keeps Mesa's DRI driver
# loaded to its end, so that the leak check at exit still sees the driver's globals
# (cmake/keep_gl_driver.c says why). Called once every target is defined.
# libFuzzer programs (ORVEX_FUZZ) open no display, and carry the runtime's own dlclose linked in.
function(orvex_keep_gl_driver)
  if(NOT SANITIZE MATCHES "address" OR ORVEX_FUZZ)
    return()
  endif()
  add_library(orvex_keep_gl_driver OBJECT ${CMAKE_SOURCE_DIR}/cmake/keep_gl_driver.c)
  set_target_properties(orvex_keep_gl_driver PROPERTIES UNITY_BUILD OFF)
  orvex_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE orvex_keep_gl_driver ${CMAKE_DL_LIBS})
      # The program's dlclose is the one every library it loads calls.
      target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    endif()
  endforeach()
endfunction()
