# channel_bench: the calls of a page in the real web engine to the native side and back, and
# channel_floor, the same over a bare script-message handler. bench/channel.sh runs both.
pkg_check_modules(FLOOR_WEBKIT IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
if(FLOOR_WEBKIT_FOUND)
  add_executable(channel_floor "${CMAKE_CURRENT_LIST_DIR}/channel_floor.cpp")
  target_link_libraries(channel_floor PRIVATE PkgConfig::FLOOR_WEBKIT nlohmann_json::nlohmann_json)
endif()
if(TARGET velmora_shell_gtk)
  add_executable(channel_bench "${CMAKE_CURRENT_LIST_DIR}/channel_bench.cpp"
                               "${CMAKE_SOURCE_DIR}/shell/gtk/tests/fixture.cpp")
  target_include_directories(channel_bench PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(channel_bench PRIVATE shell::gtk tests::support)
  target_compile_definitions(channel_bench PRIVATE
    VELMORA_TEST_EXTENSION_DIR="$<TARGET_FILE_DIR:velmora_web_extension>")
endif()
