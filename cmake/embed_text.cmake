# velmora_embed_text(TARGET ALIAS NAMESPACE ns FILES a.js b.js ...)
# A library holding each file's text as `ns::k<CamelName>` (std::string_view) and, in file
# order, `ns::kAll` (std::array) with `ns::kNames`. JavaScript files must say 'use strict'
# and are checked with `node --check` first when node is on the machine.
set(VELMORA_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_text_generate.cmake")
find_program(NODE_EXECUTABLE node)

function(velmora_embed_text target alias)
  cmake_parse_arguments(E "" "NAMESPACE" "FILES" ${ARGN})
  set(files)
  foreach(f ${E_FILES})
    get_filename_component(f "${f}" ABSOLUTE)
    list(APPEND files "${f}")
  endforeach()
  set(E_FILES ${files})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_gen")
  set(header "${out_dir}/${target}.h")
  set(source "${out_dir}/${target}.cpp")
  set(checks)
  if(NODE_EXECUTABLE)
    foreach(f ${E_FILES})
      if(f MATCHES "\\.js$")
        list(APPEND checks COMMAND ${NODE_EXECUTABLE} --check ${f})
      endif()
    endforeach()
  endif()
  # A list cannot pass through a command line as one argument: join it with "|".
  string(REPLACE ";" "|" files_arg "${E_FILES}")
  add_custom_command(OUTPUT ${header} ${source}
    ${checks}
    COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${E_NAMESPACE} -DHEADER=${header} -DSOURCE=${source}
            "-DFILES=${files_arg}" -DTARGET=${target} -P ${VELMORA_EMBED_SCRIPT}
    DEPENDS ${E_FILES} ${VELMORA_EMBED_SCRIPT}
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC "${out_dir}")
  add_library(${alias} ALIAS ${target})
endfunction()
