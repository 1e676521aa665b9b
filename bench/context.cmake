# context_bench: the whole build of the generated application context, as the context thread
# runs it at start-up.
if(TARGET benchmark::benchmark AND TARGET velmora_context)
  add_executable(context_bench "${CMAKE_CURRENT_LIST_DIR}/context_bench.cpp")
  target_link_libraries(context_bench PRIVATE client::context benchmark::benchmark)
endif()
