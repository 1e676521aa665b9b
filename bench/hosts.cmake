# hosts_bench: domains to ASCII, through the URL parser (ICU's UTS 46), through its call of
# ICU alone and, for comparison, through libidn2 on the same names.
pkg_check_modules(HOSTS_BENCH_IDN2 QUIET IMPORTED_TARGET libidn2)
if(TARGET benchmark::benchmark AND TARGET velmora_url AND TARGET PkgConfig::HOSTS_BENCH_IDN2)
  add_executable(hosts_bench "${CMAKE_CURRENT_LIST_DIR}/hosts_bench.cpp")
  # ICU comes with base::url, which links it for its own use.
  target_link_libraries(hosts_bench PRIVATE base::url PkgConfig::HOSTS_BENCH_IDN2
    benchmark::benchmark)
  # The parser's call of ICU is one of its internal pieces.
  target_include_directories(hosts_bench PRIVATE "${CMAKE_SOURCE_DIR}")
endif()
