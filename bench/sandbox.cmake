# sandbox_bench: what the probe of the web sandbox costs at each start of the program.
if(TARGET benchmark::benchmark AND TARGET velmora_shell_gtk)
  add_executable(sandbox_bench "${CMAKE_CURRENT_LIST_DIR}/sandbox_bench.cpp")
  target_link_libraries(sandbox_bench PRIVATE shell::gtk benchmark::benchmark)
endif()
