# Build speed: the linker, and unity units for the program's libraries and executables.

# lld links the test executables and the program several times faster than the default linker;
# gold is next; the default one otherwise.
include(CheckLinkerFlag)
foreach(linker lld gold)
  check_linker_flag(CXX -fuse-ld=${linker} PELVANE_HAVE_LD_${linker})
  if(PELVANE_HAVE_LD_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# Most of a unit's compile time goes to the headers and templates it shares with its neighbours
# (the standard library, fmt, the diagnostics and package models), so the sources of a target
# compile in unity units of up to 16 files: about a third of the time of one unit per file. Each
# target's files share one scope per batch; a file whose file-local names clash with a
# neighbour's is kept out by its module's CMakeLists:
#   set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The test executables group their sources themselves (PelvaneTest.cmake).
#
# A unity unit is one translation unit to the compiler, and GCC lets inlining grow a unit larger
# than a small size by 40 % at most: the files of a batch share that allowance. Once neighbours
# have spent it, small hot calls stay calls (in the XML parser a comparison with a literal, a hash
# lookup; in the JSON writer a character append), and parsing or writing runs 5-15 % more
# instructions than with the same file compiled alone. So code that runs per byte or per element
# of its input compiles per file: the XML and MXF libraries whole, their files added later too
#   set_target_properties(lib PROPERTIES UNITY_BUILD OFF)
# and a hot file of another library on its own, as above with SKIP_UNITY_BUILD_INCLUSION.
#
# -DPELVANE_UNITY=OFF compiles every source on its own, to compare a build against unity units.
option(PELVANE_UNITY "Compile sources in unity units" ON)
set(CMAKE_UNITY_BUILD ${PELVANE_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
