# Native menus and images in the real program: a context menu that pops up
# and is clicked, a menu bar with an accelerator, and an image decoded by the
# platform. Uses the program that e2e.build_program builds.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  # The test watches the X server through python3-xlib.
  mirodel_python_with(Xlib python3-xlib menus_python)
  add_test(NAME e2e.menus
           COMMAND ${menus_python} ${CMAKE_CURRENT_LIST_DIR}/menus_test.py
                   --work ${CMAKE_BINARY_DIR}/e2e --port ${MIRODEL_E2E_PORT})
  set_tests_properties(e2e.menus PROPERTIES
    LABELS e2e FIXTURES_REQUIRED e2e_program TIMEOUT 300 RESOURCE_LOCK e2e_service)
endif()
