# The Debian package, made with CPack from the end-to-end tests' build tree
# (fixture e2e_program: the program built for the tests' HTTPS service and
# certificate): its contents, the validators and lintian, and, as root, an
# install with apt-get, a run of the installed program and its removal.

if(NOT MIRODEL_E2E_NESTED AND NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(deb_test ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/deb_test.py)
  set(deb_common --work ${CMAKE_BINARY_DIR}/e2e --out ${CMAKE_BINARY_DIR}/package-test)

  add_test(NAME package.deb.build COMMAND ${deb_test} build ${deb_common} --cpack ${CMAKE_CPACK_COMMAND})
  set_tests_properties(package.deb.build PROPERTIES
    LABELS package FIXTURES_REQUIRED e2e_program FIXTURES_SETUP package_deb TIMEOUT 300)

  add_test(NAME package.deb.contents COMMAND ${deb_test} contents ${deb_common} --source ${CMAKE_SOURCE_DIR})
  set_tests_properties(package.deb.contents PROPERTIES LABELS package FIXTURES_REQUIRED package_deb TIMEOUT 300)

  # Needs root; skipped otherwise. Serves on the e2e tests' port, so it holds their lock.
  add_test(NAME package.deb.install COMMAND ${deb_test} install ${deb_common})
  set_tests_properties(package.deb.install PROPERTIES
    LABELS package FIXTURES_REQUIRED "e2e_program;package_deb" RESOURCE_LOCK e2e_service
    SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
