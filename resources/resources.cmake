# Windows executable resources: the icon group (generated from the PNGs in
# icons/), the version block (from the build settings) and the manifest.
# Language 1033 throughout.

set(MIRODEL_ICON_GROUP_IMAGES 32 16 24 48 64 256)
set(MIRODEL_RESOURCES_DIR ${CMAKE_BINARY_DIR}/resources)

set(icon_images "")
set(icon_files "")
foreach(size IN LISTS MIRODEL_ICON_GROUP_IMAGES)
  set(png ${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png)
  list(APPEND icon_images "${size}=${png}")
  list(APPEND icon_files ${png})
endforeach()
add_custom_command(
  OUTPUT ${MIRODEL_RESOURCES_DIR}/icons.rc
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${MIRODEL_RESOURCES_DIR}/icons.rc "-DIMAGES=${icon_images}"
          -P ${CMAKE_SOURCE_DIR}/resources/make_icon_group.cmake
  DEPENDS ${icon_files} ${CMAKE_SOURCE_DIR}/resources/make_icon_group.cmake
  COMMENT "Generating the icon group resource"
  VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${MIRODEL_RESOURCES_DIR}/version.rc @ONLY)
set(MIRODEL_MANIFEST_FILE ${CMAKE_SOURCE_DIR}/resources/manifest.xml)
configure_file(${CMAKE_SOURCE_DIR}/resources/manifest.rc.in ${MIRODEL_RESOURCES_DIR}/manifest.rc @ONLY)

# Object libraries, so that every resource object reaches the link (a static
# library would drop them: nothing refers to their symbols).
add_library(mirodel_icon_resources OBJECT ${MIRODEL_RESOURCES_DIR}/icons.rc)
add_library(mirodel_resources OBJECT ${MIRODEL_RESOURCES_DIR}/version.rc ${MIRODEL_RESOURCES_DIR}/manifest.rc)
set_property(SOURCE ${MIRODEL_RESOURCES_DIR}/manifest.rc APPEND PROPERTY OBJECT_DEPENDS ${MIRODEL_MANIFEST_FILE})

# What every Windows program build gets: its resources, the GUI subsystem, the
# Unicode entry point and a 1 MiB main-thread stack reserve. `icons` is Yes
# unless a test build leaves the icon group out.
function(mirodel_windows_program name icons)
  target_link_libraries(${name} PRIVATE mirodel_resources)
  if(icons STREQUAL "Yes")
    target_link_libraries(${name} PRIVATE mirodel_icon_resources)
  endif()
  target_link_options(${name} PRIVATE -mwindows -municode -Wl,--stack,1048576)
endfunction()

# Called by src/CMakeLists.txt for the program and each of its test builds.
function(mirodel_program_platform name)
  mirodel_windows_program(${name} Yes)
endfunction()
