# Fuzz entry points: every .cpp file in a "fuzz" folder below a library's
# folder is one program, fuzz_<name> (the file URIFuzz.cpp makes fuzz_URI), linked either with the project's
# own runner (TestSupport/Fuzz/FuzzRunner.cpp, any compiler) or with
# libFuzzer (clang, VELMOR_FUZZ_ENGINE=libfuzzer; scripts/fuzz.sh builds
# that). With the runner each program is a CTest entry "Fuzz.<name>": a
# bounded mutation run, longer in a sanitizer build, where it catches what a
# plain build cannot see.
set(VELMOR_FUZZ_ENGINE "runner" CACHE STRING "Fuzz engine: runner (any compiler) or libfuzzer (clang)")
if(VELMOR_SANITIZE MATCHES "address")
  set(VELMOR_FUZZ_BUDGET "--seconds;8" CACHE STRING "The runner's bound in each Fuzz.* test")
else()
  set(VELMOR_FUZZ_BUDGET "--runs;300" CACHE STRING "The runner's bound in each Fuzz.* test")
endif()

# velmor_fuzz_targets(<dir> LIBS ...)
function(velmor_fuzz_targets dir)
  if(NOT TARGET velmor_fuzz_support)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(NOT rel MATCHES "(^|/)fuzz/[^/]+\\.cpp$")
      continue()
    endif()
    get_filename_component(name "${f}" NAME_WE)
    string(REGEX REPLACE "Fuzz$" "" name "${name}")
    set(target "fuzz_${name}")
    add_executable(${target} "${f}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} velmor_fuzz_support)
    velmor_executable_common(${target})
    if(VELMOR_FUZZ_ENGINE STREQUAL "libfuzzer")
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(${target} PRIVATE velmor_fuzz_runner)
      if(VELMOR_BUILD_TESTS)
        add_test(NAME Fuzz.${name}
                 COMMAND ${target} ${VELMOR_FUZZ_BUDGET} --crash-dir ${CMAKE_BINARY_DIR}/fuzz-crashes)
        set_tests_properties(Fuzz.${name} PROPERTIES TIMEOUT 300)
      endif()
    endif()
  endforeach()
endfunction()
