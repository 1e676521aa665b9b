# channel_bench: the round trip of one command from a page in the real web engine to the
# native side and back. Run it on a display: scripts/with-display.sh --no-tray channel_bench
if(TARGET velmora_shell_gtk)
  add_executable(channel_bench "${CMAKE_CURRENT_LIST_DIR}/channel_bench.cpp"
                               "${CMAKE_SOURCE_DIR}/shell/gtk/tests/fixture.cpp")
  target_include_directories(channel_bench PRIVATE "${CMAKE_SOURCE_DIR}/shell/gtk/tests")
  target_link_libraries(channel_bench PRIVATE shell::gtk tests::support)
  target_compile_definitions(channel_bench PRIVATE
    VELMORA_TEST_EXTENSION_DIR="$<TARGET_FILE_DIR:velmora_web_extension>")
endif()
