# Run after a test program is linked (cmake -P): lists its tests and writes
# the CTest entries for them. Each suite is one entry, its tests run in one
# process; a suite named in ALONE (or every suite, with EACH_ALONE) gets an
# entry, and a process, per test. Reads the settings from ARGS_FILE.
#   cmake -D TEST_EXECUTABLE=<program> -D ARGS_FILE=<file> -P VelmorSuiteTests.cmake
include("${ARGS_FILE}")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                TIMEOUT 60
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${listed}):\n${listing}\n${listing_errors}")
endif()

# Names hold no semicolon; a parameter's printed value might, and is dropped.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_var)
    list(APPEND suites "${suite}")
    set(tests_${suite_var})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    list(APPEND tests_${suite_var} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(pass_expression "\\[==========\\] [0-9]+ tests? from [0-9]+ test suites? ran\\.")
set(fail_expressions "\\[  FAILED  \\]" "ERROR: [A-Za-z]+Sanitizer" "WARNING: ThreadSanitizer" "runtime error:")
list(JOIN fail_expressions ";" fail_list)

function(bracket out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(content "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_var)
  if(NOT tests_${suite_var})
    continue()
  endif()
  set(labels "")
  # Tests on a private X server (their suite's name has "OnX11", or is
  # "Journey", which the Xvfb fixture checks) carry the label "xvfb", so a
  # machine without Xvfb can leave them out (ctest -LE xvfb).
  if(suite MATCHES "OnX11$" OR suite STREQUAL "Journey")
    set(labels " LABELS xvfb")
  endif()
  list(FIND ALONE "${suite}" alone_at)
  if(EACH_ALONE OR NOT alone_at EQUAL -1)
    foreach(test IN LISTS tests_${suite_var})
      bracket(name "${suite}.${test}")
      bracket(filter "--gtest_filter=${suite}.${test}")
      string(APPEND content
        "add_test(${name} [==[${TEST_EXECUTABLE}]==] ${filter} --gtest_also_run_disabled_tests)\n"
        "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TEST_TIMEOUT}"
        " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${labels})\n")
    endforeach()
  else()
    bracket(name "${suite}")
    bracket(filter "--gtest_filter=${suite}.*")
    string(APPEND content
      "add_test(${name} [==[${TEST_EXECUTABLE}]==] ${filter})\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${SUITE_TIMEOUT}"
      " ENVIRONMENT [==[${SUITE_ENVIRONMENT}]==]"
      " PASS_REGULAR_EXPRESSION [==[${pass_expression}]==] FAIL_REGULAR_EXPRESSION [==[${fail_list}]==]${labels})\n")
  endif()
endforeach()

# Only a changed list touches the file, so CTest's view follows the program.
set(previous "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
