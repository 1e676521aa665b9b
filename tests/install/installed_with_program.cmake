# Checks that building the program's target alone makes everything that `cmake --install`
# copies from the build folder: scripts/run-demo.sh builds only `velmora`, and the README
# offers the install beside it. The check reads the build's own install scripts, with
# file(INSTALL) recorded instead of done, and the commands that ninja runs to build the
# program; every path that the install copies from the build folder must be named by one of
# those commands (a linked program as its output, a generated folder as its generator's).
#
#   cmake -DBUILD_DIR=<build folder> -DNINJA=<ninja> -DPROGRAM=<target> \
#         -P installed_with_program.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR NINJA PROGRAM)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

# The install scripts call file(INSTALL) for each rule and file() otherwise only for the
# install's own records, which this check leaves alone (so that it uses no file() itself). A
# copy marked OPTIONAL may be missing.
set_property(GLOBAL PROPERTY copied_paths "")
function(file mode)
  if(NOT mode STREQUAL "INSTALL")
    return()
  endif()
  set(options OPTIONAL MESSAGE_NEVER NO_SOURCE_PERMISSIONS USE_SOURCE_PERMISSIONS
    FOLLOW_SYMLINK_CHAIN FILES_MATCHING EXCLUDE)
  set(lists FILES PERMISSIONS FILE_PERMISSIONS DIRECTORY_PERMISSIONS PATTERN REGEX)
  cmake_parse_arguments(PARSE_ARGV 1 copy "${options}" "DESTINATION;TYPE;RENAME" "${lists}")
  if(NOT copy_OPTIONAL)
    set_property(GLOBAL APPEND PROPERTY copied_paths ${copy_FILES})
  endif()
endfunction()
set(CMAKE_INSTALL_PREFIX "/nonexistent")
include("${BUILD_DIR}/cmake_install.cmake")
get_property(copied GLOBAL PROPERTY copied_paths)

execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t commands "${PROGRAM}"
  OUTPUT_VARIABLE commands ERROR_VARIABLE why RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ninja cannot list the commands that build ${PROGRAM}: ${why}")
endif()
# The words of the commands, without the quotes that a shell would take away.
string(REGEX REPLACE "[ \t\r\n]+" ";" words "${commands}")
list(TRANSFORM words REPLACE "^[\"']|[\"']$" "")

set(checked 0)
set(unmade "")
foreach(path IN LISTS copied)
  string(REGEX REPLACE "/+$" "" path "${path}")
  cmake_path(IS_PREFIX BUILD_DIR "${path}" NORMALIZE in_build)
  if(NOT in_build)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE relative)
  if(NOT path IN_LIST words AND NOT relative IN_LIST words)
    list(APPEND unmade "${path}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "the install scripts of ${BUILD_DIR} copy nothing from it")
endif()
if(unmade)
  list(JOIN unmade "\n  " unmade)
  message(FATAL_ERROR "`cmake --install` copies what building `${PROGRAM}` alone does not make:\n"
    "  ${unmade}\nName the target that makes it with velmora_installed_with_program().")
endif()
message(STATUS
  "building ${PROGRAM} makes all ${checked} paths that the install copies from the build")
