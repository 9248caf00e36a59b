# Links that leave the application reach a recording default handler, and no
# second window ever opens.

include(${CMAKE_CURRENT_LIST_DIR}/e2e.cmake)
if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  mirodel_e2e_tests(e2e.new_window ${CMAKE_CURRENT_LIST_DIR}/new_window_test.py links modified_clicks
                    no_telephone_handler)
endif()
