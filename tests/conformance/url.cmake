# The URL and domain-to-ASCII conformance runners, and one CTest entry for each
# runner on each of its data files.

foreach(runner IN ITEMS url_conformance toascii_conformance)
  add_executable(${runner} ${CMAKE_CURRENT_LIST_DIR}/${runner}.cpp)
  target_link_libraries(${runner} PRIVATE shell_url mirodel_json)
  mirodel_warnings(${runner})
endforeach()

set(url_conformance_data
  wpt/urltestdata.json
  urltestdata-local.json
  urltestdata-fuzz.json)
set(toascii_conformance_data
  wpt/toascii.json
  toascii-local.json)

foreach(runner IN ITEMS url_conformance toascii_conformance)
  foreach(data IN LISTS ${runner}_data)
    get_filename_component(stem ${data} NAME_WE)
    add_test(NAME ${runner}.${stem}
             COMMAND ${runner} ${CMAKE_CURRENT_LIST_DIR}/data/${data})
    set_tests_properties(${runner}.${stem} PROPERTIES LABELS conformance)
  endforeach()
endforeach()

# The committed Unicode tables match what the generator makes of the data in
# third_party/unicode/.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME idna_tables.current COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_idna_tables.py --check)
  set_tests_properties(idna_tables.current PROPERTIES LABELS conformance)
endif()
