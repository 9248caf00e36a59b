# Which pages reach the bridge's commands, and how refusals read, in the real
# program: the service's page, frames of its own and of another origin, and a
# page of the service's host over http. Uses the program that
# e2e.build_program builds.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME e2e.permissions
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/permissions_test.py
                   --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT})
  set_tests_properties(e2e.permissions PROPERTIES
    LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
endif()
