# patterns_bench: compiles and matches of grant origin patterns and of label globs.
if(TARGET benchmark::benchmark AND TARGET velmora_url_pattern AND TARGET velmora_glob)
  add_executable(patterns_bench "${CMAKE_CURRENT_LIST_DIR}/patterns_bench.cpp")
  target_link_libraries(patterns_bench PRIVATE base::url_pattern base::glob benchmark::benchmark)
endif()
