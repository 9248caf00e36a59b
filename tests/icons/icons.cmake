# The committed icon files are what tools/make-icons renders from the master
# drawing: a changed drawing without regenerated files fails here.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME icons.up_to_date COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make-icons --check)
set_tests_properties(icons.up_to_date PROPERTIES LABELS unit TIMEOUT 120)
