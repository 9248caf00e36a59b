# The URL pattern fuzz target, built only with -DMIRODEL_FUZZ=ON and clang
# (libFuzzer), in a build folder of its own:
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DMIRODEL_FUZZ=ON
#   ninja -C build/fuzz urlpattern_fuzz
#   build/fuzz/tests/urlpattern_fuzz -max_len=512 -dict=tests/fuzz/urlpattern.dict CORPUS_DIR

option(MIRODEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(MIRODEL_FUZZ)
  # The matcher and the URL parser's sources, so that the target does not
  # depend on the rest of the core.
  file(GLOB urlpattern_fuzz_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/shell/core/url_pattern/*.cpp
       ${CMAKE_SOURCE_DIR}/shell/core/url/*.cpp
       ${CMAKE_SOURCE_DIR}/shell/core/idna/*.cpp)
  add_executable(urlpattern_fuzz ${CMAKE_CURRENT_LIST_DIR}/urlpattern_fuzz.cpp ${urlpattern_fuzz_sources})
  target_include_directories(urlpattern_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/shell/include ${CMAKE_SOURCE_DIR}/shell/core)
  target_compile_options(urlpattern_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(urlpattern_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  mirodel_warnings(urlpattern_fuzz)
endif()

if(MIRODEL_FUZZ AND MIRODEL_BUILD_TESTS)
  # Every input the fuzzer found, run once: they must pass the target's checks.
  add_test(NAME urlpattern_fuzz.regressions
           COMMAND urlpattern_fuzz -runs=0 -timeout=10 ${CMAKE_CURRENT_LIST_DIR}/regressions/urlpattern)
  set_tests_properties(urlpattern_fuzz.regressions PROPERTIES LABELS fuzz)
endif()
