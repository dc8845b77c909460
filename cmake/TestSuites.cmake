# CTest runs a GoogleTest program one suite at a time: one process per suite
# rather than one per test. A sanitizer build's program takes about 0.15 s to
# start and end (the sanitizer's set-up, LeakSanitizer's scan at exit) whatever
# it runs, which one process per test paid more than four thousand times.
#
#   kv_discover_test_suites(<target> [FILTER <GoogleTest filter>] [SUFFIX <text>]
#                           [PROPERTIES <property> <value>...])
#
# After each build of the target, its tests are listed (--gtest_list_tests,
# with the filter when one is given) and CTest gets one test per suite, named
# "<program>/<suite>" (two programs may have suites of one name), that runs
# the suite's listed tests in one process. A suite of many tests is split
# into parts of at most KV_TESTS_PER_PROCESS tests ("<program>/<suite>/part2",
# ...), so that no process runs for long alone at the end of a run. A failing test is named in the process's output as GoogleTest reports
# it, a crash by the last test it started, and a sanitizer report fails the
# process and so the suite. SUFFIX tells two discoveries of one program apart; their tests' names
# start "<program><suffix>/".
set(KV_LIST_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(kv_discover_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FILTER;SUFFIX" "PROPERTIES")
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
  file(WRITE ${_properties_file} "set(KV_SUITE_PROPERTIES${_properties})\n")

  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${_suites_file}
    COMMAND ${CMAKE_COMMAND} -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "FILTER=${ARG_FILTER}"
            -D "OUTPUT=${_suites_file}" -D "PROPERTIES_FILE=${_properties_file}"
            -D "TESTS_PER_PROCESS=${KV_TESTS_PER_PROCESS}" -D "NAME_PREFIX=${target}${ARG_SUFFIX}/" -P ${KV_LIST_TEST_SUITES_SCRIPT}
    VERBATIM)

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
