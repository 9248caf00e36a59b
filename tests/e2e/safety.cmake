# Downloads, the shell's own hosts, the bridge against page tricks, recovery
# from a failing service or web process, and the keys, in the real program.
# Uses the program that e2e.build_program builds.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  foreach(name downloads internal_hosts bridge_tricks service_down_at_start server_error untrusted_then_trusted
               web_process keys)
    add_test(NAME e2e.safety.${name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/safety_tests.py
                     --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT} ${name})
    set_tests_properties(e2e.safety.${name} PROPERTIES
      LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
  endforeach()
endif()
