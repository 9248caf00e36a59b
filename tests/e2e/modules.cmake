# The window, webview, event, app, path and resources modules in the real
# program, checked against what the X server reports. Uses the program that
# e2e.build_program builds.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME e2e.modules
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/modules_test.py
                   --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT})
  set_tests_properties(e2e.modules PROPERTIES
    LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
endif()
