# pelvane_add_test(NAME SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest executable per module; each test case becomes a CTest test.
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
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                       PROPERTIES TIMEOUT 600)
endfunction()
