# The Windows installer under Wine: a silent install of this version over the
# one before it, the files, shortcut and uninstall entry, a start of the
# installed program, and a silent uninstall. Only the cross build has it.
if(NOT WIN32)
  return()
endif()
if(NOT MIRODEL_MAKENSIS)
  message(FATAL_ERROR "the installer tests need makensis (tools/install-deps --tests installs nsis)")
endif()
set(installer_python /usr/bin/python3)
execute_process(COMMAND ${installer_python} -c "import pefile" RESULT_VARIABLE no_pefile OUTPUT_QUIET ERROR_QUIET)
if(NOT no_pefile EQUAL 0)
  message(FATAL_ERROR "the installer tests need python3-pefile (tools/install-deps --tests)")
endif()

# The version before this one.
if(MIRODEL_VERSION_PATCH GREATER 0)
  math(EXPR patch "${MIRODEL_VERSION_PATCH} - 1")
  set(previous_version ${MIRODEL_VERSION_MAJOR}.${MIRODEL_VERSION_MINOR}.${patch})
elseif(MIRODEL_VERSION_MINOR GREATER 0)
  math(EXPR minor "${MIRODEL_VERSION_MINOR} - 1")
  set(previous_version ${MIRODEL_VERSION_MAJOR}.${minor}.0)
elseif(MIRODEL_VERSION_MAJOR GREATER 0)
  math(EXPR major "${MIRODEL_VERSION_MAJOR} - 1")
  set(previous_version ${major}.0.0)
else()
  message(FATAL_ERROR "the installer tests need a version after 0.0.0")
endif()

# That version's program: the program's own sources and libraries, linked
# with the version block of the earlier version, and so that version wherever
# Windows and the installer show one. (A whole second cross build would cost
# minutes on a small machine.)
function(previous_program name version)
  mirodel_version_parts(${version} "the earlier version")
  set(MIRODEL_VERSION ${version})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${dir}/version.rc @ONLY)

  get_target_property(source_dir mirodel-desktop SOURCE_DIR)
  get_target_property(sources mirodel-desktop SOURCES)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  # The other resources of the version block's library (the manifest).
  get_target_property(resources mirodel_resources SOURCES)
  list(FILTER resources EXCLUDE REGEX "version\\.rc$")
  add_executable(${name} ${sources} ${dir}/version.rc ${resources})
  foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(value mirodel-desktop ${property})
    if(property STREQUAL "LINK_LIBRARIES")
      list(REMOVE_ITEM value mirodel_resources)  # its version block is this version's
    endif()
    if(value)
      set_target_properties(${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endfunction()
previous_program(mirodel-desktop-previous ${previous_version})

# The earlier version carries a WebView2Loader.dll (a stand-in file), which
# the upgrade must remove: this version carries none.
set(stand_in_loader ${CMAKE_CURRENT_BINARY_DIR}/stand-in/WebView2Loader.dll)
file(WRITE ${stand_in_loader} "stand-in for WebView2Loader.dll\n")
mirodel_installer(installer-previous mirodel-desktop-previous ${previous_version} ${stand_in_loader})

add_executable(shortcut_probe ${CMAKE_CURRENT_LIST_DIR}/shortcut_probe.cpp)
target_link_libraries(shortcut_probe PRIVATE ole32 shell32 uuid)
target_link_options(shortcut_probe PRIVATE -municode)
mirodel_warnings(shortcut_probe)
add_executable(window_text_probe ${CMAKE_CURRENT_LIST_DIR}/window_text_probe.cpp)
target_link_options(window_text_probe PRIVATE -municode)
mirodel_warnings(window_text_probe)

add_test(NAME package.installer
  COMMAND ${installer_python} ${CMAKE_CURRENT_LIST_DIR}/installer_test.py
          --installer ${installer_FILE} --version ${MIRODEL_VERSION}
          --previous-installer ${installer-previous_FILE} --previous-version ${previous_version}
          --previous-loader ${stand_in_loader}
          --program $<TARGET_FILE:mirodel-desktop> --shortcut-probe $<TARGET_FILE:shortcut_probe>
          --wine-gui ${CMAKE_SOURCE_DIR}/tests/windows/wine_gui.py --artifacts ${CMAKE_BINARY_DIR}/windows-artifacts)
# The installer's pages without /S: the notice that the runtime is missing.
add_test(NAME package.installer_pages
  COMMAND ${installer_python} ${CMAKE_CURRENT_LIST_DIR}/installer_test.py --pages
          --installer ${installer_FILE} --version ${MIRODEL_VERSION}
          --window-probe $<TARGET_FILE:window_text_probe> --program $<TARGET_FILE:mirodel-desktop>
          --wine-gui ${CMAKE_SOURCE_DIR}/tests/windows/wine_gui.py --artifacts ${CMAKE_BINARY_DIR}/windows-artifacts)
set_tests_properties(package.installer package.installer_pages PROPERTIES
  LABELS "windows;package" TIMEOUT 300 RESOURCE_LOCK wine_gui
  ENVIRONMENT "MIRODEL_WINE_RUN=${CMAKE_SOURCE_DIR}/tests/windows/wine-run")
