# updater_bench: minisign verification of a large package, reading large manifests, and the
# peak memory of a download.
if(TARGET benchmark::benchmark AND TARGET velmora_updater)
  add_executable(updater_bench "${CMAKE_CURRENT_LIST_DIR}/updater_bench.cpp")
  pkg_check_modules(BENCH_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
  target_link_libraries(updater_bench PRIVATE shell::updater base::base64 benchmark::benchmark tests::support
                        PkgConfig::BENCH_GLIB)
endif()
