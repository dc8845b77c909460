# CTest runs a GoogleTest program one suite at a time: one process per suite
# rather than one per test. A sanitizer build's program takes about 0.15 s to
# start and end (the sanitizer's set-up, LeakSanitizer's scan at exit) whatever
# it runs, which one process per test paid more than four thousand times.
#
#   kv_discover_test_suites(<target> [FILTER <GoogleTest filter>] [SUFFIX <text>]
#                           [LAUNCHER <program>] [LOCKS <resource lock>...]
#                           [UNLOCKED <suite regex>] [PROPERTIES <property> <value>...])
#
# After each build of the target, the target <target><suffix>_suites lists
# its tests (--gtest_list_tests, with the filter when one is given), and
# CTest gets one test per suite, named "<program>/<suite>" (two programs may
# have suites of one name), that runs the suite's listed tests in one
# process. A suite of many tests is split into parts of at most
# KV_TESTS_PER_PROCESS tests ("<program>/<suite>/part2", ...), so that no
# process runs for long alone at the end of a run. A failing test is named in
# the process's output as GoogleTest reports it, a crash by the last test it
# started, and a sanitizer report fails the process and so the suite. LOCKS
# are the CTest resource locks every suite takes but those whose names (the
# GoogleTest suite's, "Prefix/Suite" for a parameterised one) match
# UNLOCKED, which share nothing the locks guard. A LAUNCHER runs each suite's
# process (given the program and its arguments); the listing runs the program
# itself. SUFFIX tells two
# discoveries of one program apart; their tests' names start
# "<program><suffix>/".
set(KV_LIST_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(kv_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FILTER;SUFFIX;LAUNCHER;UNLOCKED" "LOCKS;PROPERTIES")
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target}${ARG_SUFFIX})
  set(_suites_file ${_base}_suites.cmake)
  set(_include_file ${_base}_include.cmake)
  set(_properties_file ${_base}_properties.cmake)

  # The properties reach the listing script through a file, one bracketed
  # argument each, so that values with ";" or spaces stay whole.
  set(_properties "")
  foreach(_value IN LISTS ARG_PROPERTIES)
    string(APPEND _properties " [==[${_value}]==]")
  endforeach()
  # The locks go on as one list, which a property list cannot hold: joined
  # by commas here, split again by the listing.
  list(JOIN ARG_LOCKS "," _locks)
  file(CONFIGURE OUTPUT ${_properties_file} CONTENT "set(KV_SUITE_PROPERTIES${_properties})\n" @ONLY)

  # Listed again whenever the program, its properties or this listing change
  # (a change of locks changes the command).
  add_custom_command(OUTPUT ${_suites_file}
    COMMAND ${CMAKE_COMMAND} -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "FILTER=${ARG_FILTER}"
            -D "OUTPUT=${_suites_file}" -D "PROPERTIES_FILE=${_properties_file}" -D "LOCKS=${_locks}"
            -D "LAUNCHER=${ARG_LAUNCHER}" -D "UNLOCKED=${ARG_UNLOCKED}"
            -D "TESTS_PER_PROCESS=${KV_TESTS_PER_PROCESS}" -D "NAME_PREFIX=${target}${ARG_SUFFIX}/" -P ${KV_LIST_TEST_SUITES_SCRIPT}
    DEPENDS ${target} ${_properties_file} ${KV_LIST_TEST_SUITES_SCRIPT}
    COMMENT "Listing the test suites of ${target}${ARG_SUFFIX}"
    VERBATIM)
  add_custom_target(${target}${ARG_SUFFIX}_suites ALL DEPENDS ${_suites_file})

  # Before the program's first build there is nothing to list: CTest then
  # shows one failing entry that says so, rather than nothing at all.
  file(WRITE ${_include_file}
       "if(EXISTS [==[${_suites_file}]==])\n"
       "  include([==[${_suites_file}]==])\n"
       "else()\n"
       "  add_test([==[${target}${ARG_SUFFIX}_NOT_BUILT]==] [==[${target}${ARG_SUFFIX}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include_file})
endfunction()
