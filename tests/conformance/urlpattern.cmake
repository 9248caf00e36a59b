# The URL pattern conformance runner and one CTest entry per data file. The
# service file also runs with --remote: the grant table's compilation of the
# same strings must give the same patterns and matches.

# The grant table's pattern policy is the authority layer's, one above the
# pattern library; nothing of the runtime or a backend is linked.
add_executable(urlpattern_conformance ${CMAKE_CURRENT_LIST_DIR}/urlpattern_conformance.cpp)
target_include_directories(urlpattern_conformance PRIVATE ${CMAKE_SOURCE_DIR}/shell/core)
target_link_libraries(urlpattern_conformance PRIVATE shell_authority mirodel_json)
mirodel_warnings(urlpattern_conformance)

foreach(data IN ITEMS wpt/urlpatterntestdata.json urlpattern-local.json urlpattern-service.json
                     urlpattern-regexp.json)
  get_filename_component(stem ${data} NAME_WE)
  add_test(NAME urlpattern_conformance.${stem}
           COMMAND urlpattern_conformance ${CMAKE_CURRENT_LIST_DIR}/data/${data})
  set_tests_properties(urlpattern_conformance.${stem} PROPERTIES LABELS conformance)
endforeach()
add_test(NAME urlpattern_conformance.urlpattern-service.remote
         COMMAND urlpattern_conformance --remote ${CMAKE_CURRENT_LIST_DIR}/data/urlpattern-service.json)
set_tests_properties(urlpattern_conformance.urlpattern-service.remote PROPERTIES LABELS conformance)

# The committed identifier tables match what the generator makes of the data in
# third_party/unicode/.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME identifier_tables.current
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/shell/core/url_pattern/make_identifier_tables.py --check)
  set_tests_properties(identifier_tables.current PROPERTIES LABELS conformance)
endif()
