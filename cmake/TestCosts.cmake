# Run by CTest while it reads the tests. A test's COST is a guess made before it ever ran; CTest
# keeps what each test took in its cost data, but uses it only for tests with no COST of their
# own. The tests named here that the data times go back to a COST of 0, so that CTest starts
# them longest first by what they took, and the guesses order only the tests never timed.
# The sanitizer tree starts from the normal tree's data (test-sanitize in the Makefile).
cmake_policy(VERSION 3.25)

# zanthelo_use_measured_costs(BINARY_DIR NAMES...)
function(zanthelo_use_measured_costs binary_dir)
  set(data_file "${binary_dir}/Testing/Temporary/CTestCostData.txt")
  if(NOT EXISTS "${data_file}")
    return()
  endif()
  file(READ "${data_file}" data)
  # Lines "NAME RUNS SECONDS" up to "---", after which come the names of the tests that failed.
  string(FIND "${data}" "\n---" end)
  if(end GREATER_EQUAL 0)
    string(SUBSTRING "${data}" 0 ${end} data)
  endif()
  set(data "\n${data}")
  foreach(name IN LISTS ARGN)
    string(FIND "${data}" "\n${name} " at)
    if(at GREATER_EQUAL 0)
      set_tests_properties("${name}" PROPERTIES COST 0)
    endif()
  endforeach()
endfunction()
