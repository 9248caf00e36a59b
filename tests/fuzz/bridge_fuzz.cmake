# The bridge's fuzz target: the whole request path from what a backend
# delivers to the command modules. Built only with -DMIRODEL_FUZZ=ON and clang
# (libFuzzer), in a build folder of its own; tools/run-fuzz-bridge builds and
# runs it.

include(${CMAKE_CURRENT_LIST_DIR}/instrument.cmake)
if(MIRODEL_FUZZ)
  # The layers on the request path above the ones instrument.cmake covers.
  foreach(layer IN ITEMS shell_authority shell_runtime mirodel_permissions)
    target_compile_options(${layer} PRIVATE ${mirodel_fuzz_compile_flags})
    target_link_options(${layer} INTERFACE -fsanitize=address,undefined)
  endforeach()
  mirodel_fuzz_target(bridge_fuzz mirodel_permissions shell_runtime)
endif()

if(MIRODEL_FUZZ AND MIRODEL_BUILD_TESTS)
  # Every input the fuzzer found, run once: they must pass the target's checks.
  add_test(NAME bridge_fuzz.regressions
           COMMAND bridge_fuzz -runs=0 -timeout=10 ${CMAKE_CURRENT_LIST_DIR}/regressions/bridge)
  set_tests_properties(bridge_fuzz.regressions PROPERTIES LABELS fuzz)
endif()
