# The Linux launcher of the URL opener service, against a recording handler
# installed for the test only.
if(NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_executable(launcher_probe ${CMAKE_CURRENT_LIST_DIR}/launcher_probe.cpp)
  target_link_libraries(launcher_probe PRIVATE shell_platform)
  target_include_directories(launcher_probe PRIVATE ${CMAKE_SOURCE_DIR}/shell/gtk)
  mirodel_warnings(launcher_probe)
  add_test(NAME opener.gio_launcher
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/launcher_test.py $<TARGET_FILE:launcher_probe>)
  set_tests_properties(opener.gio_launcher PROPERTIES LABELS unit TIMEOUT 120)
endif()
