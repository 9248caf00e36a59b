# Which pages reach the bridge's commands, and how refusals read, in the real
# program: the service's page, frames of its own and of another origin, and a
# page of the service's host over http. Uses the program that
# e2e.build_program builds.

include(${CMAKE_CURRENT_LIST_DIR}/e2e.cmake)
if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  mirodel_e2e_tests(e2e.permissions ${CMAKE_CURRENT_LIST_DIR}/permissions_test.py)
endif()
