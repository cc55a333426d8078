# A test file compiled with clang against the runner's libraries as built:
# the listing gives each test's position where its macro call begins, and a
# failure is reported where its check's call begins (a repeated section at
# both of its places), as g++ would give them.
#
# Inputs: CLANGXX, SOURCE, INCLUDE, LIBRARIES (the archives, in link order)
# and WORK (a directory for the program).
cmake_policy(VERSION 3.25)

execute_process(
  COMMAND "${CLANGXX}" -std=c++20 -I${INCLUDE} ${SOURCE} ${LIBRARIES} -ltinfo -pthread
          -o ${WORK}/clang_positions
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang++ failed (${status}):\n${errors}")
endif()

function(_expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\nexpected:\n${expected}\nactual:\n${actual}")
  endif()
endfunction()

set(ENV{VESK_TEST_EXPERIMENTAL} 1)
execute_process(
  COMMAND ${WORK}/clang_positions --list --format json -Zunstable-options
  OUTPUT_VARIABLE listing)
string(REGEX MATCHALL "\"name\": \"[^\"]*\"|\"start_line\": [0-9]+, \"start_col\": [0-9]+, \"end_line\": [0-9]+, \"end_col\": [0-9]+"
       positions "${listing}")
string(REPLACE ";" "\n" positions "${positions}")
_expect("the listed positions" "${positions}"
"\"name\": \"free text\"
\"start_line\": 13, \"start_col\": 18, \"end_line\": 13, \"end_col\": 29
\"name\": \"positions::check_over_lines\"
\"start_line\": 8, \"start_col\": 22, \"end_line\": 8, \"end_col\": 38
\"name\": \"positions::repeated_section\"
\"start_line\": 15, \"start_col\": 22, \"end_line\": 15, \"end_col\": 38")

execute_process(
  COMMAND ${WORK}/clang_positions --test-threads=1
  OUTPUT_VARIABLE run)
string(REGEX MATCHALL "panicked at [^\n]*|section \"row\" appears twice side by side, at [^:]*:[0-9]+:[0-9]+ and at [^:]*:[0-9]+:[0-9]+"
       failures "${run}")
string(REPLACE ";" "\n" failures "${failures}")
_expect("the failures' positions" "${failures}"
"panicked at ${SOURCE}:9:5:
panicked at ${SOURCE}:17:3:
section \"row\" appears twice side by side, at ${SOURCE}:16:3 and at ${SOURCE}:17:3")
