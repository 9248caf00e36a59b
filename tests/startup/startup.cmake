# Start-up faults, injected by test builds of the program, end the process
# with status 101 and one line on standard error.
if(NOT WIN32)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(check_fatal ${CMAKE_CURRENT_LIST_DIR}/check_fatal.py)
  add_test(NAME startup.context_thread_fault
    COMMAND ${Python3_EXECUTABLE} ${check_fatal} $<TARGET_FILE:mirodel-desktop-fault-context>
            "the generated context failed during its creation: injected fault")
  add_test(NAME startup.context_thread_cannot_start
    COMMAND ${Python3_EXECUTABLE} ${check_fatal} $<TARGET_FILE:mirodel-desktop-fault-thread>
            "unable to create thread with 8MiB stack: .+")
  add_test(NAME startup.run_fails
    COMMAND ${Python3_EXECUTABLE} ${check_fatal} $<TARGET_FILE:mirodel-desktop-fault-run>
            "error while running the application: service initialisation failed \\(injected fault\\)"
            --ignored-argument)
  set_tests_properties(startup.context_thread_fault startup.context_thread_cannot_start startup.run_fails
    PROPERTIES LABELS unit TIMEOUT 120)
endif()
