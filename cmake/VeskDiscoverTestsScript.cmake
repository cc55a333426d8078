# Turns a test program's listing into CTest tests: run at build time
# (cmake -P) or at test time (included by CTest), never at configure time.
#
# Inputs: VESK_DISCOVER_EXECUTABLE (the program), VESK_DISCOVER_SETTINGS
# (a file of set() lines written by vesk_discover_tests) and, when it is not
# the settings' own, VESK_DISCOVER_TESTS_FILE (the list to write).

# A script run alone, or by CTest, starts with no policies set.
cmake_policy(VERSION 3.25)

# Sets `out` to `text` as a bracket argument, which CMake takes byte for byte:
# no list splitting, no variables, no escapes.
function(_vesk_bracket out text)
  set(equals "=")
  while(text MATCHES "]${equals}]" OR text MATCHES "]${equals}\$")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Sets `out` to a CMake list of the names the program lists with the given
# arguments (its terse listing: one "{name}: test" or "{name}: bench" line
# per test; a name never holds a line end there). Each name is encoded so the
# list neither splits nor groups it: "%", "\", ";", "[", "]" and tab are
# written as "%25", "%5C", "%3B", "%5B", "%5D" and "%09" (see _vesk_decode),
# as the program writes names in its file of tags.
function(_vesk_listed_names out executable timeout)
  execute_process(
    COMMAND "${executable}" ${ARGN}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    TIMEOUT ${timeout})
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown_arguments "${ARGN}")
    message(FATAL_ERROR
      "Listing the tests of ${executable} failed (${status}).\n"
      "Command: ${executable} ${shown_arguments}\nOutput:\n${listing}${errors}")
  endif()
  string(REPLACE "%" "%25" listing "${listing}")
  string(REPLACE "\\" "%5C" listing "${listing}")
  string(REPLACE ";" "%3B" listing "${listing}")
  string(REPLACE "[" "%5B" listing "${listing}")
  string(REPLACE "]" "%5D" listing "${listing}")
  string(REPLACE "\t" "%09" listing "${listing}")
  string(REPLACE "\n" ";" names "${listing}")
  list(FILTER names INCLUDE REGEX ": (test|bench)\$")
  list(TRANSFORM names REPLACE ": (test|bench)\$" "")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Sets `out` to the name (or tag) that _vesk_listed_names (or the program)
# encoded as `encoded`.
function(_vesk_decode out encoded)
  string(REPLACE "%0A" "\n" text "${encoded}")
  string(REPLACE "%09" "\t" text "${text}")
  string(REPLACE "%5D" "]" text "${text}")
  string(REPLACE "%5B" "[" text "${text}")
  string(REPLACE "%3B" ";" text "${text}")
  string(REPLACE "%5C" "\\" text "${text}")
  string(REPLACE "%25" "%" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets `out` to the items of the list `items`, each as a bracket argument
# after a space.
function(_vesk_bracket_all out)
  set(text "")
  foreach(item IN LISTS ARGN)
    _vesk_bracket(quoted "${item}")
    string(APPEND text " ${quoted}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets, for each test with tags in the program's file of tags `path`, the
# variable "_vesk_tags_{encoded name}" in the caller's scope to the list of
# its tags, each encoded as the name is. A line of the file is the name and
# then each tag after a tab; neither holds a ";" or a bracket as written.
macro(_vesk_read_tags path)
  if(EXISTS "${path}")
    file(READ "${path}" _vesk_tag_lines)
    string(REPLACE "\n" ";" _vesk_tag_lines "${_vesk_tag_lines}")
    foreach(_vesk_tag_line IN LISTS _vesk_tag_lines)
      string(REPLACE "\t" ";" _vesk_tag_fields "${_vesk_tag_line}")
      list(POP_FRONT _vesk_tag_fields _vesk_tag_name)
      if(NOT _vesk_tag_fields STREQUAL "")
        set("_vesk_tags_${_vesk_tag_name}" "${_vesk_tag_fields}")
      endif()
    endforeach()
  endif()
endmacro()

function(_vesk_discover)
  include("${VESK_DISCOVER_SETTINGS}")
  # The list of one configuration, under a multi-configuration generator.
  if(DEFINED VESK_DISCOVER_TESTS_FILE)
    set(_vesk_tests_file "${VESK_DISCOVER_TESTS_FILE}")
  endif()
  # The program writes its tests' tags to the file the variable names, while
  # it lists them; a program that does not, or has no tags, leaves no labels.
  set(tags_file "${_vesk_tests_file}.tags")
  file(REMOVE "${tags_file}")
  set(had_tags_variable FALSE)
  if(DEFINED ENV{VESK_LIST_TAGS_FILE})
    set(had_tags_variable TRUE)
    set(saved_tags_variable "$ENV{VESK_LIST_TAGS_FILE}")
  endif()
  set(ENV{VESK_LIST_TAGS_FILE} "${tags_file}")
  _vesk_listed_names(all "${VESK_DISCOVER_EXECUTABLE}" ${_vesk_timeout} --list --format terse)
  if(had_tags_variable)
    set(ENV{VESK_LIST_TAGS_FILE} "${saved_tags_variable}")
  else()
    unset(ENV{VESK_LIST_TAGS_FILE})
  endif()
  _vesk_read_tags("${tags_file}")
  _vesk_listed_names(ignored "${VESK_DISCOVER_EXECUTABLE}" ${_vesk_timeout}
    --list --ignored --format terse)

  _vesk_bracket(executable "${VESK_DISCOVER_EXECUTABLE}")
  _vesk_bracket_all(extra ${_vesk_extra_args})
  _vesk_bracket_all(properties ${_vesk_properties})
  # Labels given as PROPERTIES stay, with the tags after them.
  set(given_labels "")
  list(LENGTH _vesk_properties property_count)
  set(at 0)
  while(at LESS property_count)
    list(GET _vesk_properties ${at} property)
    math(EXPR at "${at} + 1")
    if(property STREQUAL "LABELS" AND at LESS property_count)
      list(GET _vesk_properties ${at} given_labels)
    endif()
    math(EXPR at "${at} + 1")
  endwhile()

  # A run that selects no test (the test was renamed or removed since the
  # listing) ends with status 0; the first line of each report format for
  # such a run makes it fail instead. Written into the generated file as one
  # quoted list of three patterns.
  set(selects_nothing
    [==["\nrunning 0 tests\n;\"event\": \"started\", \"test_count\": 0 }; tests=\"0\" skipped=\""]==])

  # Each entry runs one test: the shard variables of an engine that runs the
  # whole CTest suite in several processes would leave most entries with
  # nothing to run.
  set(unsharded [==["TEST_TOTAL_SHARDS=unset:;TEST_SHARD_INDEX=unset:"]==])

  foreach(encoded IN LISTS ignored)
    set("_vesk_ignored_${encoded}" TRUE)
  endforeach()
  file(WRITE "${_vesk_tests_file}"
    "# Generated by vesk_discover_tests from the listing of the program.\n"
    "set(_vesk_program ${executable})\n"
    "set(_vesk_selects_nothing ${selects_nothing})\n"
    "set(_vesk_unsharded ${unsharded})\n")
  # The loop runs once per test and stays cheap: no function call for an
  # ordinary name, and the text goes out in chunks (appending to one ever
  # longer string copies it every time).
  set(chunk "")
  set(in_chunk 0)
  foreach(encoded IN LISTS all)
    set(name "${encoded}")
    if(name MATCHES "%")
      _vesk_decode(name "${name}")
    endif()
    set(test_name "${_vesk_prefix}${name}${_vesk_suffix}")
    if(name MATCHES "]")
      _vesk_bracket(name "${name}")
    else()
      set(name "[=[${name}]=]")
    endif()
    if(test_name MATCHES "]")
      _vesk_bracket(test_name "${test_name}")
    else()
      set(test_name "[=[${test_name}]=]")
    endif()
    # "--" ends the options, so a name that starts with "-" is still a name.
    string(APPEND chunk
      "add_test(${test_name} \"\${_vesk_program}\"${extra} --exact -- ${name})\n"
      "set_tests_properties(${test_name} PROPERTIES"
      " FAIL_REGULAR_EXPRESSION \"\${_vesk_selects_nothing}\""
      " ENVIRONMENT_MODIFICATION \"\${_vesk_unsharded}\")\n")
    if(DEFINED "_vesk_ignored_${encoded}")
      string(APPEND chunk "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
    endif()
    if(NOT properties STREQUAL "")
      string(APPEND chunk "set_tests_properties(${test_name} PROPERTIES${properties})\n")
    endif()
    if(DEFINED "_vesk_tags_${encoded}")
      set(labels "${given_labels}")
      foreach(tag IN LISTS "_vesk_tags_${encoded}")
        if(tag MATCHES "%")
          _vesk_decode(tag "${tag}")
        endif()
        list(APPEND labels "${tag}")
      endforeach()
      _vesk_bracket(labels "${labels}")
      string(APPEND chunk "set_tests_properties(${test_name} PROPERTIES LABELS ${labels})\n")
    endif()
    math(EXPR in_chunk "${in_chunk} + 1")
    if(in_chunk EQUAL 200)
      file(APPEND "${_vesk_tests_file}" "${chunk}")
      set(chunk "")
      set(in_chunk 0)
    endif()
  endforeach()
  file(APPEND "${_vesk_tests_file}" "${chunk}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _vesk_discover()
endif()
