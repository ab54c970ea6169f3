# Helpers that give every library the same shape: sources are the .cpp files
# below the library's folder, tests are the .cpp files in any "tests" folder
# below it (a ".exe.cpp" file is the main of an executable of its own), and
# every executable gets the backtrace-recording throw hook.

function(velmor_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(result)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(NOT rel MATCHES "(^|/)tests/" AND NOT rel MATCHES "\\.exe\\.cpp$")
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(velmor_test_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(result)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(rel MATCHES "(^|/)tests/" AND NOT rel MATCHES "\\.exe\\.cpp$")
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links what every executable of the project carries (the throw hook that
# records backtraces must be in the executable itself to be the one in use).
function(velmor_executable_common target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  if(TARGET zyr_throwhook)
    target_link_libraries(${target} PRIVATE zyr_throwhook)
  endif()
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# velmor_add_tests(<name> <dir> LIBS ...): one GoogleTest executable for the
# library in <dir>, each test run in its own process by CTest.
function(velmor_add_tests name dir)
  if(NOT VELMOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  velmor_test_sources(srcs "${dir}")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmor_testsupport GTest::gtest GTest::gmock)
  velmor_executable_common(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
               ENVIRONMENT "VELMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMOR_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Compile definitions shared by every core translation unit. Source paths in
# __FILE__ are relative to the source root, as the core's catch locations and
# throw locations show them.
function(velmor_core_definitions target)
  target_compile_definitions(${target} PUBLIC BOOST_ENABLE_ASSERT_HANDLER)
  target_compile_options(${target} PUBLIC "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endfunction()
