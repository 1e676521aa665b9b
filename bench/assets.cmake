# assets_bench: one lookup and one decode of each embedded web file.
if(TARGET benchmark::benchmark AND TARGET velmora_assets)
  add_executable(assets_bench "${CMAKE_CURRENT_LIST_DIR}/assets_bench.cpp")
  target_link_libraries(assets_bench PRIVATE client::assets benchmark::benchmark)
endif()
