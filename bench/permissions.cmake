# permissions_bench: building the whole access authority, and one access check.
if(TARGET benchmark::benchmark AND TARGET velmora_permissions)
  add_executable(permissions_bench "${CMAKE_CURRENT_LIST_DIR}/permissions_bench.cpp")
  target_link_libraries(permissions_bench PRIVATE client::permissions benchmark::benchmark)
endif()
