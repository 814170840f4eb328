# pelvane_add_test(NAME SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest executable per module; each test case becomes a CTest test.
#
# The test sources of a module compile together as one unity translation unit: most of a small
# test file's compile time goes to the headers it shares with its neighbours. Test files of one
# module therefore share one scope; a file whose file-local names clash with another's is put in a
# group of its own by the module's CMakeLists, before this call:
#   set_source_files_properties(x_test.cpp PROPERTIES UNITY_GROUP apart)
function(pelvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # Test code is template-heavy and its own speed hardly matters: light optimisation and line
  # tables only halve the build (the code under test keeps the build type's flags).
  target_compile_options(${name} PRIVATE -O1 -g1)
  target_compile_definitions(${name} PRIVATE
    PELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PELVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(source ${T_SOURCES})
    get_source_file_property(group ${source} UNITY_GROUP)
    if(NOT group)
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP main)
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                       PROPERTIES TIMEOUT 600)
endfunction()
