# pelvane_add_test(NAME SOURCES a_test.cpp ... LIBS lib ... [WAITING regex] [COMPUTING regex])
# One GoogleTest executable per module; each test case becomes a CTest test.
#
# Each test holds one slot of the resource "cpu" while it runs; `make test` offers as many slots
# as jobs, so no more of these tests compute at once than there are jobs. The tests whose names
# match WAITING spend their time waiting on a slow or stalled store: they hold a slot of "waits"
# instead, start first and run beside the others; those among them that match COMPUTING work a
# core all the same (a store that never ends a listing keeps the client parsing) and keep their
# "cpu" slot. `ctest` without a resource file ignores both.
#
# The test sources of a module compile together as one unity translation unit: most of a small
# test file's compile time goes to the headers it shares with its neighbours, and each unit apart
# reads them and makes their shared templates again (about 8 s of compiling a unit). Test files of
# one module therefore share one scope, in the order of the module's globs: a file-local helper
# needs a name of its own in the module, or its file nests its helpers and tests in a named
# namespace inside the anonymous one (its own names then win over an earlier file's, which it
# still sees), and a using-directive at namespace scope reaches every later file. A group apart
# remains possible, set by the module's CMakeLists before this call:
#   set_source_files_properties(x_test.cpp PROPERTIES UNITY_GROUP apart)
function(pelvane_add_test name)
  cmake_parse_arguments(T "" "WAITING;COMPUTING" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # Test code is template-heavy and its own speed hardly matters: light optimisation and line
  # tables only halve the build (the code under test keeps the build type's flags).
  target_compile_options(${name} PRIVATE -O1 -g1)
  target_compile_definitions(${name} PRIVATE
    PELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PELVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PELVANE_UNITY} UNITY_BUILD_MODE GROUP)
  foreach(source ${T_SOURCES})
    get_source_file_property(group ${source} UNITY_GROUP)
    if(NOT group)
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP main)
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                       PROPERTIES TIMEOUT 600)
  # Runs in ctest once the discovered tests are defined (listed in NAME_TESTS) and gives each its
  # slot.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_slots.cmake)
  if(NOT T_WAITING)
    set(T_WAITING "^$")
  endif()
  if(NOT T_COMPUTING)
    set(T_COMPUTING "^$")
  endif()
  file(WRITE ${script}
       "foreach(test IN LISTS ${name}_TESTS)\n"
       "  if(test MATCHES [=[${T_WAITING}]=] AND NOT test MATCHES [=[${T_COMPUTING}]=])\n"
       "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_GROUPS waits:1 COST 1000)\n"
       "  else()\n"
       "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_GROUPS cpu:1)\n"
       "  endif()\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
