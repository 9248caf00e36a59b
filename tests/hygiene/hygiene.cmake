find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME hygiene.words COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_words.py ${CMAKE_SOURCE_DIR})
set_tests_properties(hygiene.words PROPERTIES LABELS unit)

# Includes run one way through the shell's layers; the check itself is tested
# on small trees of its own.
add_test(NAME hygiene.include_direction
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_includes.py ${CMAKE_SOURCE_DIR})
add_test(NAME hygiene.include_direction_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_includes_test.py)
set_tests_properties(hygiene.include_direction hygiene.include_direction_check PROPERTIES LABELS unit)

# A deployment needs a valid service URL: configuring with a bad one must stop
# with a message that names the setting.
foreach(bad_url "http://example.test/" "https://example.test/x?y")
  string(MAKE_C_IDENTIFIER "${bad_url}" bad_name)
  add_test(NAME settings.rejects_${bad_name}
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${CMAKE_BINARY_DIR}/bad-settings/${bad_name}
            -G ${CMAKE_GENERATOR} -DMIRODEL_SERVICE_URL=${bad_url} -DMIRODEL_BUILD_TESTS=OFF)
  set_tests_properties(settings.rejects_${bad_name} PROPERTIES
    LABELS unit WILL_FAIL FALSE PASS_REGULAR_EXPRESSION "MIRODEL_SERVICE_URL must be")
endforeach()
