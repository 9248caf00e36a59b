# End-to-end tests: the real program in Xvfb under openbox, against the local
# HTTPS service on loopback. The program under test is built at test time, in
# a second build tree beside this one, with the service URL of the tests and
# the leaf certificate of a CA made for the run (fixture e2e_program).
# The other e2e files include this one for the port and mirodel_e2e_tests.

include_guard(GLOBAL)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# The port is compiled into the program under test. Each build tree gets its
# own, so that test runs of several build trees on one machine do not meet.
string(MD5 e2e_tree_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${e2e_tree_hash}" 0 3 e2e_tree_hash)
math(EXPR e2e_default_port "18000 + 0x${e2e_tree_hash} % 1000" OUTPUT_FORMAT DECIMAL)
set(MIRODEL_E2E_PORT ${e2e_default_port} CACHE STRING "Loopback port of the HTTPS service that the end-to-end tests start")

# One test per case NAME of SCRIPT, named PREFIX.NAME (PREFIX alone with no
# names), each on the program that e2e.build_program builds.
function(mirodel_e2e_tests prefix script)
  set(cases ${ARGN})
  if(NOT cases)
    set(cases "-")  # the script's one test
  endif()
  foreach(name IN LISTS cases)
    if(name STREQUAL "-")
      set(test ${prefix})
      set(name "")
    else()
      set(test ${prefix}.${name})
    endif()
    add_test(NAME ${test}
             COMMAND ${Python3_EXECUTABLE} ${script} --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT} ${name})
    set_tests_properties(${test} PROPERTIES
      LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
  endforeach()
endfunction()

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  set(e2e_dir ${CMAKE_CURRENT_LIST_DIR})
  set(e2e_work ${CMAKE_BINARY_DIR}/e2e)
  set(e2e_common --work ${e2e_work} --port ${MIRODEL_E2E_PORT})

  add_test(NAME e2e.build_program
           COMMAND ${Python3_EXECUTABLE} ${e2e_dir}/build_program.py ${e2e_common}
                   --source ${CMAKE_SOURCE_DIR} --build-type "${CMAKE_BUILD_TYPE}"
                   --werror ${MIRODEL_WERROR}
                   --c-compiler ${CMAKE_C_COMPILER} --cxx-compiler ${CMAKE_CXX_COMPILER}
                   "--cxx-flags=${CMAKE_CXX_FLAGS}" "--linker-flags=${CMAKE_EXE_LINKER_FLAGS}")
  set_tests_properties(e2e.build_program PROPERTIES
    LABELS e2e FIXTURES_SETUP e2e_program TIMEOUT 1800 RESOURCE_LOCK e2e_service)

  mirodel_e2e_tests(e2e ${e2e_dir}/e2e_tests.py window scale page_and_bridge untrusted_certificate profile close
                    setup_failure)
endif()
