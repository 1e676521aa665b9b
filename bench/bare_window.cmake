# bare_window: the bare WebKitGTK window that the start-up, memory and scaling scripts compare
# the program with.
pkg_check_modules(BARE_WEBKIT IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
if(BARE_WEBKIT_FOUND)
  add_executable(bare_window "${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp")
  target_link_libraries(bare_window PRIVATE PkgConfig::BARE_WEBKIT)
endif()
