# The labels vesk_discover_tests gives the tests of vesk-runner-structure:
# `ctest -L` with a tag selects exactly the tests that carry it, and a tagged
# test keeps the labels given as PROPERTIES before its tags.
#
# Inputs: CTEST (the ctest program) and TEST_DIR (the build directory that
# holds the discovered tests).
cmake_policy(VERSION 3.25)

# Sets `out` to the JSON description of the tests `ctest -L <regex>` selects.
function(_selected out regex)
  execute_process(
    COMMAND "${CTEST}" --test-dir "${TEST_DIR}" --show-only=json-v1 -L "${regex}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE json
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -L ${regex} failed (${status}):\n${errors}")
  endif()
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

# Sets `out` to the names of the tests in `json`, one per line (a CMake list
# would split the names that hold ";").
function(_names out json)
  string(JSON count LENGTH "${json}" tests)
  set(names "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(at RANGE ${last})
      string(JSON name GET "${json}" tests ${at} name)
      string(APPEND names "${name}\n")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case
    "^parse\$|structure: Parses a value after an equals sign: --width=3 (and \"quotes\")\nstructure: free text; with [brackets], #hash and \${dollar}\n"
    "^with space\$|structure: free text; with [brackets], #hash and \${dollar}\n"
    "^50%\$|structure: Parses a value after an equals sign: --width=3 (and \"quotes\")\n")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} regex)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  _selected(json "${regex}")
  _names(names "${json}")
  if(NOT names STREQUAL expected)
    string(APPEND failures "ctest -L ${regex} selects:\n${names}expected:\n${expected}")
  endif()
endforeach()

# The tagged test's labels: the one given as PROPERTIES and its tags (CTest
# keeps labels sorted).
_selected(json "^50%\$")
string(JSON properties GET "${json}" tests 0 properties)
string(JSON count LENGTH "${properties}")
set(labels "")
math(EXPR last "${count} - 1")
foreach(at RANGE ${last})
  string(JSON property GET "${properties}" ${at} name)
  if(property STREQUAL "LABELS")
    string(JSON label_count LENGTH "${properties}" ${at} value)
    math(EXPR last_label "${label_count} - 1")
    foreach(label_at RANGE ${last_label})
      string(JSON label GET "${properties}" ${at} value ${label_at})
      string(APPEND labels "[${label}]")
    endforeach()
  endif()
endforeach()
if(NOT labels STREQUAL "[50%][parse][structure]")
  string(APPEND failures "the test tagged [50%] has the labels ${labels}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
