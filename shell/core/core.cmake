# Build steps of the core beyond compiling its sources.

include(${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

# The bridge's page script, compiled in.
shell_embed_files(shell_runtime page_scripts.h shell::bridge
  k_page_script_template=${CMAKE_CURRENT_SOURCE_DIR}/page/bridge.js
  k_events_script=${CMAKE_CURRENT_SOURCE_DIR}/page/events.js)
