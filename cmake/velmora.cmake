# Small helpers shared by every folder's CMakeLists.

# velmora_test(NAME SOURCES a.cpp ... LIBS x ... [LABELS unit|engine|e2e] [DISPLAY]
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
  set(props LABELS "${T_LABELS}")
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_DISPLAY)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
                 "${CMAKE_SOURCE_DIR}/scripts/with-display.sh")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST)
endfunction()
