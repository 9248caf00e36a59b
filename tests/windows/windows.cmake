# The Windows build, checked under Wine: the executable's resources, the
# default window icon, the missing-runtime dialog, the opener and start-up.
# Only the cross build has these tests.
if(NOT WIN32)
  return()
endif()

# python3-pefile reads the resources back.
mirodel_python_with(pefile python3-pefile windows_python)

set(windows_tests ${CMAKE_CURRENT_LIST_DIR})
set(windows_programs ${windows_tests}/programs)

function(windows_probe name)
  add_executable(${name} ${windows_programs}/${name}.cpp)
  target_link_libraries(${name} PRIVATE shell_platform)
  target_link_options(${name} PRIVATE -municode)
  mirodel_warnings(${name})
endfunction()

windows_probe(icon_probe)
target_link_libraries(icon_probe PRIVATE mirodel_icon_resources)
# The same program without the icon group.
add_executable(icon_probe_no_group ${windows_programs}/icon_probe.cpp)
target_link_libraries(icon_probe_no_group PRIVATE shell_platform)
target_link_options(icon_probe_no_group PRIVATE -municode)
# The same program over an icon whose colour bitmap has no alpha at all.
set(mask_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/mask-icon)
add_custom_command(
  OUTPUT ${mask_icon_dir}/mask_icon.rc ${mask_icon_dir}/mask_icon.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${mask_icon_dir}
  COMMAND ${windows_python} ${windows_programs}/make_mask_icon.py ${mask_icon_dir}/mask_icon.rc ${mask_icon_dir}/mask_icon.bin
  DEPENDS ${windows_programs}/make_mask_icon.py
  VERBATIM)
add_executable(icon_probe_mask ${windows_programs}/icon_probe.cpp ${mask_icon_dir}/mask_icon.rc)
set_property(SOURCE ${mask_icon_dir}/mask_icon.rc APPEND PROPERTY OBJECT_DEPENDS ${mask_icon_dir}/mask_icon.bin)
target_link_libraries(icon_probe_mask PRIVATE shell_platform)
target_link_options(icon_probe_mask PRIVATE -municode)
windows_probe(opener_probe)
windows_probe(capture)
windows_probe(dialog_reader)
windows_probe(thread_probe)
# The window code over a fake engine, with the program's icon group.
windows_probe(window_probe)
target_link_libraries(window_probe PRIVATE mirodel_icon_resources)
# Recovery, downloads and the notice bar, over a fake engine.
windows_probe(recovery_probe)

# The command modules through the Win32 window over a fake engine, with the
# application's grant table.
windows_probe(modules_probe)
target_link_libraries(modules_probe PRIVATE mirodel_permissions)
# The menu module the same way.
windows_probe(menu_probe)
target_link_libraries(menu_probe PRIVATE mirodel_permissions)

# The program without its icon group: it must start all the same.
add_executable(mirodel-desktop-no-icon ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/lib/start_application.cpp)
target_link_libraries(mirodel-desktop-no-icon PRIVATE mirodel_app mirodel_context shell_platform)
target_compile_definitions(mirodel-desktop-no-icon PRIVATE MIRODEL_INJECT_FAULT=0)
mirodel_warnings(mirodel-desktop-no-icon)
mirodel_windows_program(mirodel-desktop-no-icon No)

set(wine_gui ${windows_python} ${windows_tests}/wine_gui.py --artifacts ${CMAKE_BINARY_DIR}/windows-artifacts)
set(program $<TARGET_FILE:mirodel-desktop>)
set(missing_runtime_line
    "Failed to setup app: error encountered during setup hook: runtime error: Could not find the webview runtime, make sure it is installed")

add_test(NAME windows.resources
  COMMAND ${windows_python} ${windows_tests}/check_resources.py ${program} ${CMAKE_SOURCE_DIR}/icons)
set_tests_properties(windows.resources PROPERTIES LABELS windows TIMEOUT 60)

set(gui_tests "")
function(wine_gui_test name)
  add_test(NAME windows.${name} COMMAND ${wine_gui} --name ${name} ${ARGN})
  set(gui_tests ${gui_tests} windows.${name} PARENT_SCOPE)
endfunction()

wine_gui_test(default_icon icon --probe $<TARGET_FILE:icon_probe> --png ${CMAKE_SOURCE_DIR}/icons/32x32.png)
wine_gui_test(icon_alpha_from_mask icon --probe $<TARGET_FILE:icon_probe_mask> --mask-picture)
wine_gui_test(no_icon_group icon --probe $<TARGET_FILE:icon_probe_no_group> --absent)
wine_gui_test(context_thread thread --probe $<TARGET_FILE:thread_probe>)
wine_gui_test(window window --probe $<TARGET_FILE:window_probe> --scale 100)
wine_gui_test(window_scaled window --probe $<TARGET_FILE:window_probe> --scale 150)
wine_gui_test(menus menus --probe $<TARGET_FILE:menu_probe>)
wine_gui_test(modules modules --probe $<TARGET_FILE:modules_probe>)
wine_gui_test(opener opener --probe $<TARGET_FILE:opener_probe> --capture $<TARGET_FILE:capture>)
wine_gui_test(missing_runtime_return dialog --program ${program} --dismiss Return
  --reader $<TARGET_FILE:dialog_reader> --stderr "${missing_runtime_line}")
wine_gui_test(missing_runtime_alt_f4 dialog --program ${program} --dismiss alt+F4
  --stderr "${missing_runtime_line}")
wine_gui_test(missing_runtime_link dialog --program ${program} --dismiss click-ok --click-link
  --capture $<TARGET_FILE:capture> --stderr "${missing_runtime_line}")
# A client key that is there but says "not installed".
wine_gui_test(runtime_version_zero dialog --program ${program} --dismiss Return --runtime-version 0.0.0.0
  --stderr "${missing_runtime_line}")
wine_gui_test(runtime_version_empty dialog --program ${program} --dismiss Return --runtime-version=
  --stderr "${missing_runtime_line}")
wine_gui_test(arguments_ignored dialog --program ${program} --dismiss Return
  --stderr "${missing_runtime_line}" -- --flag value "C:\\some file.txt" https://example.test/)
wine_gui_test(no_icon_group_starts dialog --program $<TARGET_FILE:mirodel-desktop-no-icon> --dismiss Return
  --stderr "${missing_runtime_line}")

# Start-up faults of the test builds: one line on standard error, status 101.
wine_gui_test(fault_context fatal --program $<TARGET_FILE:mirodel-desktop-fault-context>
  --stderr "the generated context failed during its creation: injected fault")
wine_gui_test(fault_thread fatal --program $<TARGET_FILE:mirodel-desktop-fault-thread>
  --stderr "unable to create thread with 8MiB stack: .+")
wine_gui_test(fault_setup fatal --program $<TARGET_FILE:mirodel-desktop-fault-setup>
  --stderr "Failed to setup app: error encountered during setup hook: the main window was not opened \\(injected fault\\)")
wine_gui_test(fault_run fatal --program $<TARGET_FILE:mirodel-desktop-fault-run>
  --stderr "error while running the application: service initialisation failed \\(injected fault\\)")

add_test(NAME windows.recovery_and_downloads COMMAND recovery_probe)
set_tests_properties(windows.recovery_and_downloads PROPERTIES
  LABELS windows TIMEOUT 120 RESOURCE_LOCK wine_gui)

# One prefix and one display at a time: the tests change the prefix's
# registry and send keys to whatever has the focus.
set_tests_properties(${gui_tests} PROPERTIES LABELS windows TIMEOUT 180 RESOURCE_LOCK wine_gui
  ENVIRONMENT "MIRODEL_WINE_RUN=${windows_tests}/wine-run")
