# Shared build settings and helpers for the subsystem libraries, tests and benchmarks.

include(ZantheloTests)

# Every target of ours compiles with these: a warning fails the build.
set(ZANTHELO_WARNINGS -Wall -Wextra -Werror)
# A log line names its source from the source root: a player's log shows no path of the machine
# the game was built on. The debug information keeps whole paths, for the debugger.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(ZANTHELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer tree (Debug) leaves our code unoptimised: optimising instrumented code more than
# doubles its compile time, and the suite spends little of its time in most of it. Code it does
# spend its time in (whole games and GL frames run several times faster so), and the code the
# fuzzers run, is optimised a little there, as the sanitizers advise.
function(zanthelo_optimise_under_sanitizers target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
endfunction()

# zanthelo_library(NAME [HOT_LOOPS] SOURCES... [DEPS ...] [PRIVATE_DEPS ...])
# A subsystem library whose public headers live in include/ beside its sources. HOT_LOOPS: the
# sanitizer suite spends enough of its time in it to have it optimised there too.
function(zanthelo_library name)
  cmake_parse_arguments(ARG "HOT_LOOPS" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ZANTHELO_WARNINGS})
  if(ARG_HOT_LOOPS)
    zanthelo_optimise_under_sanitizers(${name})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# zanthelo_test(NAME [HOT_LOOPS] SOURCES... DEPS ... [LABELS ...] [ENVIRONMENT ...]
#               [CASES_APART suites...])
# One GoogleTest program; each suite becomes a CTest test, or each case of a suite named in
# CASES_APART. HOT_LOOPS: its own loops are optimised under the sanitizers too
# (ZantheloTests.cmake).
function(zanthelo_test name)
  cmake_parse_arguments(ARG "HOT_LOOPS" "" "SOURCES;DEPS;LABELS;ENVIRONMENT;CASES_APART" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zanthelo_test_compile_settings(${name} ${ARG_HOT_LOOPS})
  zanthelo_test_headers(${name} ${ARG_HOT_LOOPS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock zanthelo_test_main
                                        zanthelo_crash_report)
  # Names in the stack a crashing test prints.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZANTHELO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ZANTHELO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties TIMEOUT 900)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  zanthelo_add_test_groups(${name} CASES_APART ${ARG_CASES_APART} PROPERTIES ${properties})
endfunction()
