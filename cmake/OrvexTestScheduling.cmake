# How a ctest run shares the processors (scripts/test): every test takes one of them (the resource
# "processors", one slot per processor, given to ctest by --resource-spec-file), so no more of them
# run at once than there are processors. A test below waits on its controllers' late replies, on
# timers or on X servers for most of its time (less than a quarter of it on a processor, plain or
# under a sanitizer) and takes none: it takes one of the "waiters" slots instead (twice as many as
# processors), so the long waits run beside as many tests as there are processors rather than in
# their place. Without a resource file ctest runs every test as one of -j.
set(ORVEX_WAITING_TESTS
  manipulator_kinetra_calibration_stop
  manipulator_kinetra_move_stop
  manipulator_calibration_ui_wizard_stop
  manipulator_kinetra_stop
  manipulator_kinetra_host_end
  manipulator_controller_pages_windows
  manipulator_host_server
  manipulator_qsd_command_set_test
  manipulator_qsd_shared_line_test
  kth9_panel
  kth9_setup_form
  kth9_device
  kth9_module_c_interface
  kth9_screenshots_xvfb
  device_protocol_serial)

# The tests defined in the current folder get their share; called once at the end of each folder
# that defines tests (orvex_share_processors_at_end).
function(orvex_share_processors)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    if(test IN_LIST ORVEX_WAITING_TESTS)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "waiters:1")
    else()
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "processors:1")
    endif()
  endforeach()
endfunction()

# Arranges orvex_share_processors for the end of the current folder, once.
function(orvex_share_processors_at_end)
  get_property(arranged DIRECTORY PROPERTY ORVEX_SHARES_PROCESSORS)
  if(NOT arranged)
    set_property(DIRECTORY PROPERTY ORVEX_SHARES_PROCESSORS TRUE)
    cmake_language(DEFER CALL orvex_share_processors)
  endif()
endfunction()
