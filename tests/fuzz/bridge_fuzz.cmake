# The bridge's fuzz target: the whole request path from what a backend
# delivers to the command modules. Built only with -DMIRODEL_FUZZ=ON and clang
# (libFuzzer), in a build folder of its own; tools/run-fuzz-bridge builds and
# runs it. The core and the permissions are compiled for coverage there, so
# that build sets -fsanitize=fuzzer-no-link for the whole tree.

if(MIRODEL_FUZZ)
  add_executable(bridge_fuzz ${CMAKE_CURRENT_LIST_DIR}/bridge_fuzz.cpp)
  target_link_libraries(bridge_fuzz PRIVATE mirodel_permissions)
  target_compile_options(bridge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(bridge_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  mirodel_warnings(bridge_fuzz)
endif()

if(MIRODEL_FUZZ AND MIRODEL_BUILD_TESTS)
  # Every input the fuzzer found, run once: they must pass the target's checks.
  add_test(NAME bridge_fuzz.regressions
           COMMAND bridge_fuzz -runs=0 -timeout=10 ${CMAKE_CURRENT_LIST_DIR}/regressions/bridge)
  set_tests_properties(bridge_fuzz.regressions PROPERTIES LABELS fuzz)
endif()
