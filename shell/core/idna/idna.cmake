# IDNA, compiled into shell_url: only the URL parser's host parser calls it.

target_sources(shell_url PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/idna.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idna_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nfc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/punycode.cpp)
target_include_directories(shell_url PRIVATE ${CMAKE_CURRENT_LIST_DIR})
