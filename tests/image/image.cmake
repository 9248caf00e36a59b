# The platform's image decoder over the corpus of tests/image/corpus (made by
# make_corpus.py): known pixels, and odd files that must be error values. The
# same program runs on Linux (gdk-pixbuf) and, in the cross build, under Wine
# (WIC), so both decoders are held to the same table. The corpus is compiled
# in: the program reads no files.

file(GLOB image_corpus_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/corpus/*)
set(image_corpus_entries "")
foreach(file IN LISTS image_corpus_files)
  get_filename_component(name "${file}" NAME)
  string(MAKE_C_IDENTIFIER "k_${name}" symbol)
  list(APPEND image_corpus_entries "${symbol}=${file}")
endforeach()

include(${CMAKE_SOURCE_DIR}/shell/core/embed_files.cmake)
add_executable(image_decode_tests ${CMAKE_CURRENT_LIST_DIR}/decode_test.cpp)
target_link_libraries(image_decode_tests PRIVATE shell_platform mirodel_json GTest::gtest_main)
shell_embed_files(image_decode_tests image_corpus.h image_corpus ${image_corpus_entries})
mirodel_warnings(image_decode_tests)
gtest_discover_tests(image_decode_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 120)
