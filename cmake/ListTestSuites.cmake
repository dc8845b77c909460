# Lists a GoogleTest program's tests and writes the CTest file that runs them
# one suite per process (see TestSuites.cmake). Run after each build of the
# program:
#   cmake -D EXECUTABLE=<program> -D FILTER=<GoogleTest filter or empty>
#         -D OUTPUT=<CTest file> -D PROPERTIES_FILE=<file that sets KV_SUITE_PROPERTIES>
#         -D LOCKS=<resource locks, joined by commas> -D LAUNCHER=<program that runs each suite, or empty>
#         -D UNLOCKED=<regex of the suites that take none of the locks, or empty>
#         -D TESTS_PER_PROCESS=<n> -D NAME_PREFIX=<what each test's name starts with>
#         -P ListTestSuites.cmake
cmake_minimum_required(VERSION 3.25)

include(${PROPERTIES_FILE})

set(_filter_argument "")
if(FILTER)
  set(_filter_argument "--gtest_filter=${FILTER}")
endif()
execute_process(
  COMMAND ${EXECUTABLE} --gtest_list_tests ${_filter_argument}
  TIMEOUT 120
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${_result}):\n${_listing}\n${_errors}")
endif()

# The listing names a suite at the start of a line ("Suite." or "Prefix/Suite.")
# and its tests indented by two spaces, a parameterised one followed by
# "  # GetParam() = ..." (or a typed suite by "  # TypeParam = ..."). Those
# comments may hold any character, ";" and brackets included, so they go
# before the text becomes a CMake list.
string(REGEX REPLACE "  # [^\n]*" "" _listing "${_listing}")
if(_listing MATCHES "[][;\\\\]")
  message(FATAL_ERROR "${EXECUTABLE}: a test or suite name holds a character this listing cannot carry")
endif()
string(REPLACE "\n" ";" _lines "${_listing}")

set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^  ([^ ]+)$")
    if(_suite STREQUAL "")
      message(FATAL_ERROR "${EXECUTABLE}: a test listed before any suite: ${_line}")
    endif()
    list(APPEND _tests_${_suite_index} "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^([^ ]+)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    list(LENGTH _suites _suite_index)
    list(APPEND _suites "${_suite}")
    set(_tests_${_suite_index} "")
  endif()
  # Anything else (gtest_main's "Running main() from ..." line, blank lines)
  # names no test.
endforeach()

# Each argument of the written commands is a bracket argument, so that no
# character of a filter or a property means anything to CMake.
function(kv_bracketed out)
  set(_text "")
  foreach(_argument IN LISTS ARGN)
    string(APPEND _text " [==[${_argument}]==]")
  endforeach()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

kv_bracketed(_properties ${KV_SUITE_PROPERTIES})
set(_lock_properties "")
if(LOCKS)
  string(REPLACE "," ";" _locks "${LOCKS}")
  set(_lock_properties " RESOURCE_LOCK [==[${_locks}]==]")
endif()
get_filename_component(_working_directory "${OUTPUT}" DIRECTORY)
set(_script "")
list(LENGTH _suites _suite_count)
if(_suite_count GREATER 0)
  math(EXPR _last "${_suite_count} - 1")
  foreach(_index RANGE ${_last})
    list(GET _suites ${_index} _suite)
    set(_tests ${_tests_${_index}})
    list(LENGTH _tests _count)
    if(_count EQUAL 0)
      continue()
    endif()
    math(EXPR _parts "(${_count} + ${TESTS_PER_PROCESS} - 1) / ${TESTS_PER_PROCESS}")
    math(EXPR _per_part "(${_count} + ${_parts} - 1) / ${_parts}")
    foreach(_part RANGE 1 ${_parts})
      if(_parts EQUAL 1)
        set(_name "${NAME_PREFIX}${_suite}")
      else()
        set(_name "${NAME_PREFIX}${_suite}/part${_part}")
      endif()
      # A whole suite, under a filter that only leaves tests out, is named by
      # its suite; a part, or a suite that a filter picks from, by its tests.
      if(_parts EQUAL 1 AND (FILTER STREQUAL "" OR FILTER MATCHES "^-"))
        set(_run "${_suite}.*${FILTER}")
      else()
        math(EXPR _first "(${_part} - 1) * ${_per_part}")
        list(SUBLIST _tests ${_first} ${_per_part} _part_tests)
        list(TRANSFORM _part_tests PREPEND "${_suite}.")
        list(JOIN _part_tests ":" _run)
      endif()
      kv_bracketed(_command "${_name}" ${LAUNCHER} "${EXECUTABLE}" "--gtest_filter=${_run}")
      string(APPEND _script "add_test(${_command})\n")
      kv_bracketed(_name_argument "${_name}")
      set(_suite_locks "${_lock_properties}")
      if(NOT UNLOCKED STREQUAL "" AND _suite MATCHES "${UNLOCKED}")
        set(_suite_locks "")
      endif()
      string(APPEND _script "set_tests_properties(${_name_argument} PROPERTIES WORKING_DIRECTORY"
                            " [==[${_working_directory}]==]${_properties}${_suite_locks})\n")
    endforeach()
  endforeach()
endif()
file(WRITE "${OUTPUT}" "${_script}")
