# Links that leave the application reach a recording default handler, and no
# second window ever opens. Uses the program that e2e.build_program builds.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(MIRODEL_E2E_PORT 18443 CACHE STRING "Loopback port of the HTTPS service that the end-to-end tests start")
  foreach(name links modified_clicks no_telephone_handler)
    add_test(NAME e2e.new_window.${name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/new_window_test.py
                     --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT} ${name})
    set_tests_properties(e2e.new_window.${name} PROPERTIES
      LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
  endforeach()
endif()
