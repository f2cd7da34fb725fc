# How test programs are compiled and how their cases become CTest tests.

# Test code is built for quick compiling, with line tables for its stack traces (a whole debug
# record of every test's templates costs a quarter of its compile time). Under the sanitizers
# (the Debug tree) it is not optimised: optimising instrumented code takes over half of that
# tree's compile time. A program whose own loops over pixels and samples outweigh the code they
# test is optimised a little there (HOT_LOOPS). The code under test keeps the build's debug
# records and optimisation, except in the sanitizer tree, where only the libraries that earn it
# are optimised (Zanthelo.cmake). The headers every test includes are parsed once, into a header
# that each test program reuses: a donor below, compiled with the very same options.
function(zanthelo_test_compile_settings target hot_loops)
  if(hot_loops)
    set(debug_optimisation -O1)
  else()
    set(debug_optimisation -O0)
  endif()
  target_compile_options(${target} PRIVATE ${ZANTHELO_WARNINGS}
                                           $<$<CONFIG:RelWithDebInfo,Release>:-Og -g1>
                                           $<$<CONFIG:Debug>:${debug_optimisation}>)
  target_link_libraries(${target} PRIVATE GTest::gtest)
  # SDL's flags define it for the programs that use SDL; the C library's headers test it, so a
  # precompiled header fits only where it is the same.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
endfunction()

# zanthelo_test_headers(TARGET HOT_LOOPS): the donor's header for a program compiled so. Outside
# the Debug tree both kinds compile alike and share one donor.
function(zanthelo_test_headers target hot_loops)
  set(donor zanthelo_test_headers)
  if(hot_loops AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(donor zanthelo_test_headers_hot_loops)
  endif()
  if(NOT TARGET ${donor})
    add_executable(${donor} EXCLUDE_FROM_ALL ${ZANTHELO_TEST_HEADERS_SOURCE})
    zanthelo_test_compile_settings(${donor} "${hot_loops}")
    target_precompile_headers(${donor} PRIVATE
      <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <optional> <set> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# A GoogleTest program's cases as CTest tests: one process for each suite, so what a suite's
# cases share (the loaded pack, a GL context, the painter) is set up once per process and not
# once per case. Suites named in CASES_APART run one process per case instead: those that need a
# clean process, or whose cases are slow enough that running them side by side pays.
#
# The cases are listed when CTest starts (the program may not exist when CMake runs), like
# gtest_discover_tests in its PRE_TEST mode. Each test is named PROGRAM:Suite (or
# PROGRAM:Suite.Case), so `ctest -R Suite` still picks a suite; gtest prints each case that fails.

set(ZANTHELO_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroupsDiscover.cmake)
set(ZANTHELO_TEST_COSTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake)
set(ZANTHELO_TEST_HEADERS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp)

# zanthelo_add_test_groups(TARGET [CASES_APART suites...] [PROPERTIES ...])
function(zanthelo_add_test_groups target)
  cmake_parse_arguments(ARG "" "" "CASES_APART;PROPERTIES" ${ARGN})
  # A case of a program that draws (label gl) takes about ten of a plain unit test's.
  set(weight 1)
  list(FIND ARG_PROPERTIES LABELS at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET ARG_PROPERTIES ${at} labels)
    if(labels STREQUAL "gl")
      set(weight 10)
    endif()
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(tests_file "${base}_groups.cmake")
  set(include_file "${base}_groups_include.cmake")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${ZANTHELO_TEST_GROUPS_SCRIPT}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${ZANTHELO_TEST_GROUPS_SCRIPT}]==])\n"
    "    zanthelo_discover_test_groups(\n"
    "      PROGRAM [==[${target}]==]\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      OUTPUT [==[${tests_file}]==]\n"
    "      WEIGHT ${weight}\n"
    "      CASES_APART [==[${ARG_CASES_APART}]==]\n"
    "      PROPERTIES [==[${ARG_PROPERTIES}]==])\n"
    "  endif()\n"
    "  include([==[${tests_file}]==])\n"
    "  include([==[${ZANTHELO_TEST_COSTS_SCRIPT}]==])\n"
    "  zanthelo_use_measured_costs([==[${PROJECT_BINARY_DIR}]==] \${zanthelo_group_tests})\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# zanthelo_add_script_test(NAME COST GUESS COMMAND words... [PROPERTIES ...]): a test that runs a
# command (an end-to-end run of the binary, say) with a guessed COST, which gives way to its
# measured time as a program's groups' do. It is defined where CTest reads the tests, like those.
function(zanthelo_add_script_test name)
  cmake_parse_arguments(ARG "" "COST" "COMMAND;PROPERTIES" ${ARGN})
  set(words)
  foreach(word IN LISTS ARG_COMMAND)
    string(APPEND words " [==[${word}]==]")
  endforeach()
  set(properties)
  foreach(word IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  string(CONCAT content
    "add_test([==[${name}]==]${words})\n"
    "set_tests_properties([==[${name}]==] PROPERTIES COST ${ARG_COST}${properties})\n"
    "include([==[${ZANTHELO_TEST_COSTS_SCRIPT}]==])\n"
    "zanthelo_use_measured_costs([==[${PROJECT_BINARY_DIR}]==] [==[${name}]==])\n")
  string(MAKE_C_IDENTIFIER "${name}" file_name)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${file_name}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
