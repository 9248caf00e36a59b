# Turns files into C++ byte arrays at build time, so that the program never
# reads them at run time.
#
# Script mode: cmake -DOUTPUT=<header> -DNAMESPACE=<ns> -DENTRIES=<name=path|...> -P embed_files.cmake
# writes, per entry, `inline constexpr std::string_view <name>` holding the file's
# bytes, and `k_embedded_files`, a table of {name, bytes} in entry order.

if(CMAKE_SCRIPT_MODE_FILE)
  set(text "#pragma once\n\n// Generated at build time from embedded files; do not edit.\n\n")
  string(APPEND text "#include <array>\n#include <string_view>\n#include <utility>\n\nnamespace ${NAMESPACE} {\n\n")
  set(names "")
  string(REPLACE "|" ";" entries "${ENTRIES}")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" matched "${entry}")
    set(name "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    if(hex_length EQUAL 0)
      set(bytes "char(0)")
      set(size 0)
    else()
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "char(0x\\1)," bytes "${hex}")
      math(EXPR size "${hex_length} / 2")
    endif()
    string(APPEND text "inline constexpr char ${name}_data[] = {${bytes}};\n")
    string(APPEND text "inline constexpr std::string_view ${name}{${name}_data, ${size}};\n\n")
    list(APPEND names "${name}")
  endforeach()
  list(LENGTH names count)
  string(APPEND text "inline constexpr std::array<std::pair<std::string_view, std::string_view>, ${count}> k_embedded_files{{\n")
  foreach(name IN LISTS names)
    string(APPEND text "    {\"${name}\", ${name}},\n")
  endforeach()
  string(APPEND text "}};\n\n}  // namespace ${NAMESPACE}\n")
  file(WRITE "${OUTPUT}.tmp" "${text}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(SHELL_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# shell_embed_files(<target> <header name> <namespace> <name>=<path>...)
# Generates the header into the build tree and puts it on <target>'s include path.
function(shell_embed_files target header namespace)
  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}")
  set(output "${output_dir}/${header}")
  set(paths "")
  foreach(entry IN LISTS ARGN)
    string(REGEX REPLACE "^[A-Za-z0-9_]+=" "" path "${entry}")
    list(APPEND paths "${path}")
  endforeach()
  string(REPLACE ";" "|" entries "${ARGN}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}" "-DENTRIES=${entries}"
            -P "${SHELL_EMBED_SCRIPT}"
    DEPENDS ${paths} "${SHELL_EMBED_SCRIPT}"
    COMMENT "Embedding ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${output_dir}")
endfunction()
