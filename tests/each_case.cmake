# Read by CTest when it starts (see EACH_CASE in CMakeLists.txt): lists the cases of a built
# test program and makes each an entry of its own that runs only that case. The variables
# case_program, case_prefix, case_timeout, case_environment, case_labels, case_fixtures and
# case_cost come from the program's own file.
if(NOT EXISTS "${case_program}")
  add_test(${case_prefix}_NOT_BUILT ${case_prefix}_NOT_BUILT)
  return()
endif()
# In the cases' own environment: a program that makes its application object before listing
# needs the platform they name.
execute_process(COMMAND env ${case_environment} "${case_program}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  # An entry that fails the same way, so that the run shows why.
  add_test(${case_prefix}_NOT_LISTED "${case_program}" --gtest_list_tests)
  set_tests_properties(${case_prefix}_NOT_LISTED PROPERTIES
    ENVIRONMENT "${case_environment}" LABELS "${case_labels}")
  return()
endif()
# A case's line may end in its parameter as gtest prints it, which may hold any character.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    set(case "${suite}.${CMAKE_MATCH_1}")
    add_test("${case_prefix}.${case}" "${case_program}" "--gtest_filter=${case}")
    set_tests_properties("${case_prefix}.${case}" PROPERTIES
      TIMEOUT "${case_timeout}" ENVIRONMENT "${case_environment}" LABELS "${case_labels}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test" COST "${case_cost}")
    if(case_fixtures)
      set_tests_properties("${case_prefix}.${case}" PROPERTIES
        FIXTURES_REQUIRED "${case_fixtures}")
    endif()
  endif()
endforeach()
