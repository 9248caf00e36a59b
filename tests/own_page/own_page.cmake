# The shell's own pages in a real web view: they have no web origin, and the
# error page reaches no command.
if(NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PROBE_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  add_executable(own_page_probe ${CMAKE_CURRENT_LIST_DIR}/own_page_probe.cpp)
  target_include_directories(own_page_probe PRIVATE ${CMAKE_SOURCE_DIR}/shell/core)
  target_link_libraries(own_page_probe PRIVATE shell_platform PkgConfig::PROBE_WEBKIT)
  mirodel_warnings(own_page_probe)
  add_test(NAME own_page.no_command
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/own_page_test.py $<TARGET_FILE:own_page_probe>)
  set_tests_properties(own_page.no_command PROPERTIES LABELS unit TIMEOUT 180)
endif()
