# The URL parser's fuzz target, built only with -DMIRODEL_FUZZ=ON and clang
# (libFuzzer), in a build folder of its own:
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DMIRODEL_FUZZ=ON
#   ninja -C build/fuzz url_fuzz
# tools/run-fuzz does this and runs it.

option(MIRODEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(MIRODEL_FUZZ)
  # The parser's own sources, so that the target does not depend on the rest of the core.
  file(GLOB url_fuzz_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/shell/core/url/*.cpp ${CMAKE_SOURCE_DIR}/shell/core/idna/*.cpp)
  add_executable(url_fuzz ${CMAKE_CURRENT_LIST_DIR}/url_fuzz.cpp ${url_fuzz_sources})
  target_include_directories(url_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/shell/include ${CMAKE_SOURCE_DIR}/shell/core)
  target_compile_options(url_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
  target_link_options(url_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  mirodel_warnings(url_fuzz)
endif()
