# The URL pattern conformance runner and one CTest entry per data file. The
# service file also runs with --remote: the grant table's compilation of the
# same strings must give the same patterns and matches.

# The grant table's pattern policy is the authority layer's, one above the
# pattern library; nothing of the runtime or a backend is linked.
add_executable(urlpattern_conformance ${CMAKE_CURRENT_LIST_DIR}/urlpattern_conformance.cpp)
target_include_directories(urlpattern_conformance PRIVATE ${CMAKE_SOURCE_DIR}/shell/core)
target_link_libraries(urlpattern_conformance PRIVATE shell_authority mirodel_json)
mirodel_warnings(urlpattern_conformance)

foreach(data IN ITEMS urlpattern-local.json urlpattern-service.json)
  get_filename_component(stem ${data} NAME_WE)
  add_test(NAME urlpattern_conformance.${stem}
           COMMAND urlpattern_conformance ${CMAKE_CURRENT_LIST_DIR}/data/${data})
  set_tests_properties(urlpattern_conformance.${stem} PROPERTIES LABELS conformance)
endforeach()
add_test(NAME urlpattern_conformance.urlpattern-service.remote
         COMMAND urlpattern_conformance --remote ${CMAKE_CURRENT_LIST_DIR}/data/urlpattern-service.json)
set_tests_properties(urlpattern_conformance.urlpattern-service.remote PROPERTIES LABELS conformance)
