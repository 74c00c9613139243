# discovery.cmake - read by ctest before GoogleTest's discovery of a test program's tests: where
# the program cannot list them, it has one test, which runs the listing and fails with its output,
# and ctest runs every other test as usual.  (GoogleTest's discovery would stop the whole run.)
# SPDX-License-Identifier: MIT
# Set by the program's own file, which includes this one: discovery_program, discovery_emulator
# (a list, empty for a native program), discovery_tests (the file of its tests, which discovery
# writes) and discovery_name (the tests' prefix, without its dot).
if(EXISTS "${discovery_program}" AND (NOT EXISTS "${discovery_tests}" OR
    NOT "${discovery_tests}" IS_NEWER_THAN "${discovery_program}"))
  execute_process(COMMAND ${discovery_emulator} "${discovery_program}" --gtest_list_tests
    TIMEOUT 5 RESULT_VARIABLE discovery_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT discovery_result EQUAL 0)
    set(discovery_command "")
    foreach(word IN LISTS discovery_emulator ITEMS "${discovery_program}" --gtest_list_tests)
      string(APPEND discovery_command " [==[${word}]==]")
    endforeach()
    # Written after the program, so GoogleTest's discovery takes it as done.
    file(WRITE "${discovery_tests}"
      "add_test([==[${discovery_name}.discovery]==]${discovery_command})\n"
      "set_tests_properties([==[${discovery_name}.discovery]==] PROPERTIES TIMEOUT 120)\n"
      "set(${discovery_name}_TESTS [==[${discovery_name}.discovery]==])\n")
  endif()
endif()
