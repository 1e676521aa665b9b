# Small helpers shared by every folder's CMakeLists.

# velmora_test(NAME SOURCES a.cpp ... LIBS x ... [LABELS unit|engine|e2e|...] [DISPLAY]
#              [LOCKS resource ...] [ENV K=V ...])
# One GoogleTest executable; each TEST becomes a CTest case. DISPLAY runs it on a virtual
# display of its own (scripts/with-display.sh); LOCKS keeps tests that share a fixed
# resource (a port compiled into the program) from running at the same time.
function(velmora_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS;LABELS;ENV;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SHARED_TESTDATA_DIR="${SHARED_TESTDATA_DIR}"
    PROJECT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PROJECT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  foreach(label ${T_LABELS})
    set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY VELMORA_TESTS_OF_${label} ${name})
  endforeach()
  set(props "")
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  # Until a run has measured them, the tests that take longest start first, so that a run on
  # few cores does not end with one of them running alone: a soak test keeps the program busy
  # for a minute, a test of the built program waits on its start, an engine test on the
  # engine's.
  if("soak" IN_LIST T_LABELS)
    list(APPEND props COST 1000)
  elseif("e2e" IN_LIST T_LABELS)
    list(APPEND props COST 100)
  elseif("engine" IN_LIST T_LABELS)
    list(APPEND props COST 10)
  endif()
  if(T_DISPLAY)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 "${CMAKE_SOURCE_DIR}/scripts/with-display.sh")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST)
  # The labels are set once the tests are discovered: passed with the other properties, a list
  # of them loses every label after the first on its way through the discovery's arguments.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}" "if(DEFINED ${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${T_LABELS}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# One target per test label, tests_<label>, that builds the test executables of that label and
# what they start, so that a run of some labels (ctest -L) builds no more than it needs.
function(velmora_label_targets)
  get_property(labels GLOBAL PROPERTY VELMORA_TEST_LABELS)
  if(labels)
    list(REMOVE_DUPLICATES labels)
  endif()
  foreach(label ${labels})
    get_property(tests GLOBAL PROPERTY VELMORA_TESTS_OF_${label})
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${tests})
  endforeach()
endfunction()

# velmora_installed_with_program(TARGET ...): targets that make what the install rules copy,
# beside the program itself. The program's target depends on each of them
# (cmake/packaging.cmake), so that `cmake --install` after building `velmora` alone, as
# scripts/run-demo.sh builds it, finds everything it copies.
function(velmora_installed_with_program)
  set_property(GLOBAL APPEND PROPERTY VELMORA_INSTALLED_WITH_PROGRAM ${ARGN})
endfunction()
