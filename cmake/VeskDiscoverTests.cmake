# vesk_discover_tests: one CTest test per test of a program built on the
# runner, found by running the program's listing.
#
#   vesk_discover_tests(<target>
#                       [TEST_PREFIX <prefix>] [TEST_SUFFIX <suffix>]
#                       [EXTRA_ARGS <argument>...]
#                       [PROPERTIES <name> <value>...]
#                       [DISCOVERY_TIMEOUT <seconds>]
#                       [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# Each test NAME becomes the CTest test "<prefix>NAME<suffix>", which runs
# "<target> <extra arguments> --exact -- NAME". Ignored tests are added
# DISABLED; a test whose run selects no test (renamed since the listing)
# fails. Each tag of a test ("[fast][parser]") becomes a CTest label of its
# entry, after any LABELS given as PROPERTIES, so `ctest -L fast` selects it. POST_BUILD (the default, or VESK_DISCOVER_TESTS_DISCOVERY_MODE) lists
# after each build of the target; PRE_TEST lists when CTest starts, if the
# program changed since the last listing.

include_guard(GLOBAL)

include("${CMAKE_CURRENT_LIST_DIR}/VeskDiscoverTestsScript.cmake")

function(vesk_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;TEST_SUFFIX;DISCOVERY_TIMEOUT;DISCOVERY_MODE" "EXTRA_ARGS;PROPERTIES")
  # Found beside this file: the caller's scope may be another project's.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VeskDiscoverTestsScript.cmake")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vesk_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "vesk_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(VESK_DISCOVER_TESTS_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${VESK_DISCOVER_TESTS_DISCOVERY_MODE})
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)\$")
    message(FATAL_ERROR "vesk_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST")
  endif()

  # Several calls for one target each get files of their own.
  get_property(calls TARGET ${target} PROPERTY VESK_DISCOVER_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY VESK_DISCOVER_CALLS ${calls})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_vesk_${calls}")
  set(settings_file "${base}_settings.cmake")
  set(tests_file "${base}_tests.cmake")
  set(include_file "${base}_include.cmake")

  # The arguments reach the script through a file, as bracket arguments, so
  # no character of them is lost on a command line.
  _vesk_bracket(prefix "${arg_TEST_PREFIX}")
  _vesk_bracket(suffix "${arg_TEST_SUFFIX}")
  _vesk_bracket(tests_file_quoted "${tests_file}")
  _vesk_bracket_all(extra ${arg_EXTRA_ARGS})
  _vesk_bracket_all(properties ${arg_PROPERTIES})
  file(WRITE "${settings_file}"
    "set(_vesk_prefix ${prefix})\n"
    "set(_vesk_suffix ${suffix})\n"
    "set(_vesk_timeout ${arg_DISCOVERY_TIMEOUT})\n"
    "set(_vesk_extra_args${extra})\n"
    "set(_vesk_properties${properties})\n"
    "set(_vesk_tests_file ${tests_file_quoted})\n")

  # Under a multi-configuration generator each configuration builds a program
  # of its own, listed into files of its own: `ctest -C <config>` reads that
  # configuration's list, whose entries run that configuration's program, and
  # a configuration not built has one failing entry that says so.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(tests_file "${base}_tests-$<CONFIG>.cmake")
    set(ctest_file "${base}_@-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(ctest_file "${base}_@.cmake")
  endif()
  # The files CTest reads, with their kind for "@", as the include file names
  # them: bracketed, but for the configuration's variable.
  string(REPLACE "\${CTEST_CONFIGURATION_TYPE}" "]==] \"\${CTEST_CONFIGURATION_TYPE}\" [==["
    ctest_file "${ctest_file}")
  set(not_built "add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}"
              "-DVESK_DISCOVER_EXECUTABLE=$<TARGET_FILE:${target}>"
              "-DVESK_DISCOVER_SETTINGS=${settings_file}"
              "-DVESK_DISCOVER_TESTS_FILE=${tests_file}"
              -P "${script}"
      VERBATIM)
    string(REPLACE "@" "tests" listed "${ctest_file}")
    file(WRITE "${include_file}"
      "string(CONCAT _vesk_listed [==[${listed}]==])\n"
      "if(EXISTS \"\${_vesk_listed}\")\n"
      "  include(\"\${_vesk_listed}\")\n"
      "else()\n"
      "  ${not_built}\n"
      "endif()\n")
  else()
    # Lists again when the program is newer than the last listing.
    string(CONCAT content
      "set(VESK_DISCOVER_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
      "set(VESK_DISCOVER_SETTINGS [==[${settings_file}]==])\n"
      "set(VESK_DISCOVER_TESTS_FILE [==[${tests_file}]==])\n"
      "if(EXISTS \"\${VESK_DISCOVER_EXECUTABLE}\")\n"
      "  if(NOT EXISTS \"\${VESK_DISCOVER_TESTS_FILE}\" OR\n"
      "     \"\${VESK_DISCOVER_EXECUTABLE}\" IS_NEWER_THAN \"\${VESK_DISCOVER_TESTS_FILE}\")\n"
      "    include([==[${script}]==])\n"
      "    _vesk_discover()\n"
      "  endif()\n"
      "  include(\"\${VESK_DISCOVER_TESTS_FILE}\")\n"
      "else()\n"
      "  ${not_built}\n"
      "endif()\n")
    if(multi_config)
      # One generated file per configuration, and one that CTest reads and
      # that picks the configuration's.
      file(GENERATE OUTPUT "${base}_include-$<CONFIG>.cmake" CONTENT "${content}")
      string(REPLACE "@" "include" chosen "${ctest_file}")
      file(WRITE "${include_file}"
        "string(CONCAT _vesk_chosen [==[${chosen}]==])\n"
        "if(EXISTS \"\${_vesk_chosen}\")\n"
        "  include(\"\${_vesk_chosen}\")\n"
        "else()\n"
        "  ${not_built}\n"
        "endif()\n")
    else()
      file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
