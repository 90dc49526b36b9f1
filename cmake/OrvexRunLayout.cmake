# The run directory is relocatable: every program and plug-in in it finds lib/libplatform.so
# relative to its own folder ($ORIGIN), and `cmake --install <build> --prefix <dir>` lays the
# same run directory out under <dir>.

# Every target defined in dir and the folders below it.
function(orvex_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvex_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives each program and library built into the run directory its relative search path and an
# install rule for the same place under the prefix; the status masks and the demo's Orvex.ini
# (never over one already there) go with them.
function(orvex_run_layout)
  orvex_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(out ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(NOT out)
      continue()
    endif()
    file(RELATIVE_PATH place ${ORVEX_RUN_DIR} ${out})
    if(place MATCHES "^\\.\\.")
      continue()  # tests and benchmarks live outside the run directory
    endif()
    file(RELATIVE_PATH to_lib ${out} ${ORVEX_RUN_DIR}/lib)
    if(to_lib STREQUAL "")
      set(rpath "$ORIGIN")
    else()
      set(rpath "$ORIGIN/${to_lib}")
    endif()
    # Built with the search path it is installed with: nothing to rewrite, nothing padded.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${rpath}")
    if(place STREQUAL "")
      set(place ".")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${place} LIBRARY DESTINATION ${place})
  endforeach()
  install(DIRECTORY ${ORVEX_RUN_DIR}/DeviceStatus DESTINATION . OPTIONAL)
  install(CODE "
    set(ini \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Orvex.ini\")
    if(EXISTS \"${ORVEX_RUN_DIR}/Orvex.ini\" AND NOT EXISTS \"\${ini}\")
      file(INSTALL \"${ORVEX_RUN_DIR}/Orvex.ini\" DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    endif()")
endfunction()
