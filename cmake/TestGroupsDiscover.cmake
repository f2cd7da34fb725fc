# Run by CTest (see TestGroups.cmake): lists a GoogleTest program's cases and writes one CTest
# test per suite, or per case for the suites kept apart.
cmake_policy(VERSION 3.25)

# Bracket-quotes a value for the written script, whatever brackets it holds.
function(zanthelo_quote out value)
  set(equals "=")
  while(value MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

function(zanthelo_discover_test_groups)
  cmake_parse_arguments(ARG "" "PROGRAM;EXECUTABLE;WORKING_DIR;OUTPUT;WEIGHT"
                        "CASES_APART;PROPERTIES" ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARG_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()

  # The listing: "Suite.  # TypeParam = ..." lines, each followed by "  Case  # GetParam() = ..."
  # lines. Only names are kept; brackets and semicolons in parameter comments do no harm there.
  string(REGEX REPLACE "[][;]" "_" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite})
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  zanthelo_quote(executable "${ARG_EXECUTABLE}")
  zanthelo_quote(working_dir "${ARG_WORKING_DIR}")
  set(properties)
  foreach(property IN LISTS ARG_PROPERTIES)
    zanthelo_quote(quoted "${property}")
    string(APPEND properties " ${quoted}")
  endforeach()
  # Until CTest has timed them, the longest-looking tests start first: cases kept apart (they are
  # the slow ones), then suites by their number of cases, weighted for programs that draw.
  set(script "")
  set(all_names)
  foreach(suite IN LISTS suites)
    set(filters "${suite}.*")
    set(names "${ARG_PROGRAM}:${suite}")
    list(LENGTH cases_${suite} cost)
    math(EXPR cost "${cost} * ${ARG_WEIGHT}")
    if(suite IN_LIST ARG_CASES_APART)
      set(filters)
      set(names)
      set(cost 1000)
      foreach(case IN LISTS cases_${suite})
        list(APPEND filters "${suite}.${case}")
        list(APPEND names "${ARG_PROGRAM}:${suite}.${case}")
      endforeach()
    endif()
    foreach(filter name IN ZIP_LISTS filters names)
      zanthelo_quote(quoted_name "${name}")
      zanthelo_quote(quoted_filter "--gtest_filter=${filter}")
      string(APPEND script
        "add_test(${quoted_name} ${executable} ${quoted_filter})\n"
        "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${working_dir} "
        "COST ${cost}${properties})\n")
      list(APPEND all_names "${quoted_name}")
    endforeach()
  endforeach()
  # The names, for the include that reads this file (ZantheloTests.cmake).
  list(JOIN all_names " " all_names)
  string(APPEND script "set(zanthelo_group_tests ${all_names})\n")
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
