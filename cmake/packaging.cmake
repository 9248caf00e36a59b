# Packages from the build settings: on Linux the install rules and a Debian
# package made by CPack (cpack -G DEB), in the Windows cross build an NSIS
# installer (target `installer`). tools/package drives both.

set(MIRODEL_MAINTAINER "${MIRODEL_AUTHORS} <packages@mirodel.invalid>" CACHE STRING
    "Package maintainer, \"Name <address>\"; a deployment sets its own address")
set(MIRODEL_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(MIRODEL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# Release date and time; CMake takes them from SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP MIRODEL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MIRODEL_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

# Licence texts as copyright-file paragraphs: each line indented by one space,
# empty lines as " .".
function(mirodel_copyright_text out file)
  file(READ ${file} text)
  # Our own note below the Unicode licence is about the source folder.
  string(FIND "${text}" "\nThe files of Unicode 15.0.0" note)
  if(note GREATER -1)
    string(SUBSTRING "${text}" 0 ${note} text)
  endif()
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
mirodel_copyright_text(MIRODEL_LICENSE_UNICODE ${CMAKE_SOURCE_DIR}/third_party/unicode/LICENSE.txt)
mirodel_copyright_text(MIRODEL_LICENSE_EXPAT ${CMAKE_SOURCE_DIR}/third_party/nlohmann-json/LICENSE.txt)

# The copyright file: the program's authors and the licences of what the
# program carries. The Windows program also links the toolchain's threads
# library.
set(MIRODEL_COPYRIGHT_PLATFORM "")
if(WIN32)
  set(MIRODEL_COPYRIGHT_PLATFORM [=[
Files: winpthreads/*
Copyright: 2011-2016 mingw-w64 project
License: Expat
Comment: The threads library of the mingw-w64 toolchain, linked into the program.

]=])
endif()
configure_file(${MIRODEL_PACKAGING_DIR}/copyright.in ${MIRODEL_PACKAGING_OUT}/copyright @ONLY)

if(WIN32)
  set(MIRODEL_WEBVIEW2_LOADER "" CACHE FILEPATH
      "Microsoft's WebView2Loader.dll for the installer to carry beside the program; empty: none")
  find_program(MIRODEL_MAKENSIS makensis)

  # mirodel_installer(<target> <program target> <version> <loader file or "">)
  # makes the installer of <program target> as version <version>; its path is
  # then in <target>_FILE.
  function(mirodel_installer target program version loader)
    set(MIRODEL_VERSION ${version})
    mirodel_version_parts(${version} "the installer's version")
    set(dir ${MIRODEL_PACKAGING_OUT}/${target})
    configure_file(${MIRODEL_PACKAGING_DIR}/windows/settings.nsh.in ${dir}/settings.nsh @ONLY)
    set(script ${MIRODEL_PACKAGING_DIR}/windows/installer.nsi)
    set(icon ${CMAKE_SOURCE_DIR}/icons/icon.ico)
    set(out ${CMAKE_BINARY_DIR}/packages/${MIRODEL_PACKAGE_NAME}_${version}_x64-setup.exe)
    set(defines -DSETTINGS=${dir}/settings.nsh -DPROGRAM=$<TARGET_FILE:${program}> -DICON=${icon}
                -DCOPYRIGHT=${MIRODEL_PACKAGING_OUT}/copyright -DOUTFILE=${out})
    if(loader)
      list(APPEND defines -DLOADER=${loader})
    endif()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${MIRODEL_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 ${defines} ${script}
      DEPENDS ${program} ${script} ${dir}/settings.nsh ${icon} ${MIRODEL_PACKAGING_OUT}/copyright ${loader}
      COMMENT "Making the installer ${out}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${out})
    set(${target}_FILE ${out} PARENT_SCOPE)
  endfunction()

  if(MIRODEL_MAKENSIS)
    mirodel_installer(installer mirodel-desktop ${MIRODEL_VERSION} "${MIRODEL_WEBVIEW2_LOADER}")
  else()
    message(STATUS "makensis not found, so no installer (tools/install-deps --package installs nsis)")
  endif()
  return()
endif()

include(GNUInstallDirs)

# The program's file name; GTK names the window's class after it, with a
# capital first letter.
set(MIRODEL_EXECUTABLE mirodel-desktop)
string(SUBSTRING "${MIRODEL_EXECUTABLE}" 0 1 first)
string(SUBSTRING "${MIRODEL_EXECUTABLE}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(MIRODEL_WM_CLASS "${first}${rest}")
string(TOUPPER "${MIRODEL_EXECUTABLE}" MIRODEL_EXECUTABLE_UPPER)

file(READ ${MIRODEL_PACKAGING_DIR}/linux/description.txt MIRODEL_LONG_DESCRIPTION)
string(STRIP "${MIRODEL_LONG_DESCRIPTION}" MIRODEL_LONG_DESCRIPTION)


set(desktop_id ${MIRODEL_IDENTIFIER}.desktop)
configure_file(${MIRODEL_PACKAGING_DIR}/linux/com.mirodel.desktop.desktop.in ${MIRODEL_PACKAGING_OUT}/${desktop_id} @ONLY)
configure_file(${MIRODEL_PACKAGING_DIR}/linux/com.mirodel.desktop.metainfo.xml.in
               ${MIRODEL_PACKAGING_OUT}/${MIRODEL_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${MIRODEL_PACKAGING_DIR}/linux/changelog.in ${MIRODEL_PACKAGING_OUT}/changelog @ONLY)
configure_file(${MIRODEL_PACKAGING_DIR}/linux/mirodel-desktop.1.in ${MIRODEL_PACKAGING_OUT}/${MIRODEL_EXECUTABLE}.1 @ONLY)
# Debian wants these two compressed, without a time stamp in the gzip header.
foreach(name changelog ${MIRODEL_EXECUTABLE}.1)
  execute_process(COMMAND gzip -9nc ${MIRODEL_PACKAGING_OUT}/${name}
                  OUTPUT_FILE ${MIRODEL_PACKAGING_OUT}/${name}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${MIRODEL_PACKAGING_OUT}/${name}")
  endif()
endforeach()

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${MIRODEL_PACKAGE_NAME})
install(TARGETS mirodel-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install also drops the compiler's identification (.comment)
# and the notes that the plain strip keeps, as Debian's packaging tools do.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mirodel-desktop\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${MIRODEL_PACKAGING_OUT}/${desktop_id} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MIRODEL_PACKAGING_OUT}/${MIRODEL_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MIRODEL_PACKAGING_OUT}/copyright ${MIRODEL_PACKAGING_OUT}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${MIRODEL_PACKAGING_OUT}/${MIRODEL_EXECUTABLE}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Every size of icons/ in the hicolor theme, the drawing as the scalable one.
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${MIRODEL_IDENTIFIER}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps RENAME ${MIRODEL_IDENTIFIER}.png)
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${MIRODEL_IDENTIFIER}.svg)

# The nested build trees of the tests build their targets themselves; packing
# one must not build everything else of it first.
if(MIRODEL_E2E_NESTED)
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MIRODEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${MIRODEL_VERSION})
set(CPACK_PACKAGE_VENDOR ${MIRODEL_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${MIRODEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${MIRODEL_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION ${MIRODEL_LONG_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIRODEL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service's pages are Japanese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
