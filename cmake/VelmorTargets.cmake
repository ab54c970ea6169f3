# CI's build (scripts/test.sh) turns a warning in the project's own code into
# an error: every target made after this point gets -Werror. Third-party
# headers come in as system includes, so their warnings are never ours to
# fail on. Off by default: a user's newer compiler may warn where ours does
# not, and that must not stop the build.
option(VELMOR_WERROR "Treat compiler warnings in the project's code as errors" OFF)
if(VELMOR_WERROR)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# Helpers that give every library the same shape: sources are the .cpp files
# below the library's folder, tests are the .cpp files in any "tests" folder
# below it, fuzz entry points those in any "fuzz" folder (VelmorFuzz.cmake) (a ".exe.cpp" file is the main of an executable of its own), and
# every executable gets the backtrace-recording throw hook.

function(velmor_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(result)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(NOT rel MATCHES "(^|/)(tests|fuzz)/" AND NOT rel MATCHES "\\.exe\\.cpp$" AND NOT rel MATCHES "\\.machine\\.cpp$")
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
    if(rel MATCHES "(^|/)tests/" AND NOT rel MATCHES "\\.exe\\.cpp$" AND NOT rel MATCHES "\\.machine\\.cpp$")
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# For a test entry that runs several tests in one process: it passes only
# when Google Test reached its summary with no failure and no sanitizer
# spoke, whatever the exit status. A test that ends the process early (as
# the program's wipe does, with status 0) must not pass the rest unrun.
function(velmor_whole_run_test name)
  set_property(TEST ${name} PROPERTY PASS_REGULAR_EXPRESSION
               "\\[==========\\] [0-9]+ tests? from [0-9]+ test suites? ran\\.")
  set_property(TEST ${name} PROPERTY FAIL_REGULAR_EXPRESSION
               "\\[  FAILED  \\]" "ERROR: [A-Za-z]+Sanitizer" "WARNING: ThreadSanitizer" "runtime error:")
endfunction()

# Links what every executable of the project carries (the throw hook that
# records backtraces must be in the executable itself to be the one in use).
function(velmor_executable_common target)
  cmake_parse_arguments(ARG "SHIPPED" "" "" ${ARGN})
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  # Test programs, benchmarks and crash children link at a fixed address:
  # sanitized, a position-independent one spends most of its start in the
  # loader, relocating hundreds of megabytes of check data before each test.
  # What we ship keeps address-space randomisation. (ThreadSanitizer's memory
  # layout is left as its runtime expects it.)
  if(NOT ARG_SHIPPED AND NOT VELMOR_SANITIZE MATCHES "thread")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  if(TARGET zyr_throwhook)
    target_link_libraries(${target} PRIVATE zyr_throwhook)
  endif()
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# velmor_generated_files(<prefix> GENERATOR <script> INPUT_OPTION <--flag>
#   INPUT_DIR <dir> OUT_DIR <dir> WHAT <text> [ALSO <--flag> <dir>]): a code
# generator run at build time over the *.json files of a checked-in folder
# (and of the ALSO folder, passed with its own option). The list of generated
# files is known at configure time (the generator's --list; a definition
# mistake stops the configure step with the generator's message), and
# configuring again follows any definition or generator change. Sets
# <prefix>_FILES (the generated paths) and <prefix>_STAMP (the build's
# output, which a custom target depends on). Files are rewritten only when
# their text changes (restat), so an edit rebuilds only what it touches.
function(velmor_generated_files prefix)
  cmake_parse_arguments(ARG "" "GENERATOR;INPUT_OPTION;INPUT_DIR;OUT_DIR;WHAT" "ALSO" ${ARGN})
  set(shared ${PROJECT_SOURCE_DIR}/cmake/generated_files.py)
  file(GLOB inputs CONFIGURE_DEPENDS ${ARG_INPUT_DIR}/*.json)
  set(also_args)
  if(ARG_ALSO)
    list(GET ARG_ALSO 0 also_option)
    list(GET ARG_ALSO 1 also_dir)
    set(also_args ${also_option} ${also_dir})
    file(GLOB also_inputs CONFIGURE_DEPENDS ${also_dir}/*.json)
    list(APPEND inputs ${also_inputs})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_GENERATOR} ${shared})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${ARG_GENERATOR} ${ARG_INPUT_OPTION} ${ARG_INPUT_DIR} ${also_args}
            --out-dir ${ARG_OUT_DIR} --list
    OUTPUT_VARIABLE files
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARG_WHAT}: ${errors}")
  endif()
  string(REPLACE "\n" ";" files "${files}")
  string(TOLOWER "${prefix}" name)
  set(stamp ${ARG_OUT_DIR}/${name}.stamp)
  # The names of the input files, rewritten only when the set changes: a
  # removed file leaves the others older than the stamp, and only this list
  # tells the build to generate again.
  set(input_list ${ARG_OUT_DIR}/${name}.inputs)
  list(JOIN inputs "\n" input_text)
  file(CONFIGURE OUTPUT ${input_list} CONTENT "${input_text}\n")
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${files}
    COMMAND Python3::Interpreter ${ARG_GENERATOR} ${ARG_INPUT_OPTION} ${ARG_INPUT_DIR} ${also_args}
            --out-dir ${ARG_OUT_DIR} --stamp ${stamp}
    DEPENDS ${ARG_GENERATOR} ${shared} ${inputs} ${input_list}
    COMMENT "Generating the ${ARG_WHAT}"
    VERBATIM)
  set(${prefix}_FILES ${files} PARENT_SCOPE)
  set(${prefix}_STAMP ${stamp} PARENT_SCOPE)
endfunction()

# Links the generated C interface (the object library keldarffi) with what
# it wraps: the core, the platform services and libzip, four of whose
# functions the bridge library binds from the program. The program and every
# executable that loads the bridge library link through here.
function(velmor_link_keldarffi target)
  target_link_libraries(${target} PRIVATE keldarffi keldar platformosx PkgConfig::LIBZIP)
endfunction()

# velmor_state_machine_unit(<target> <source> LIBS ... [ROWS <n>]): one
# state machine's translation unit (named *.machine.cpp, which the globs
# leave out) in an object library of its own, linked into <target>. A
# machine of more than 20 rows needs MPL's limits raised to a multiple of
# ten that covers it; only this unit gets those definitions, and its header
# shows nothing of MPL or MSM, so units with different limits share no type.
# The unit is built as C++17 (see below): what it includes must stay so.
function(velmor_state_machine_unit target source)
  cmake_parse_arguments(ARG "" "ROWS" "LIBS" ${ARGN})
  get_filename_component(unit "${source}" NAME_WE)
  set(objects "${target}_${unit}_machine")
  add_library(${objects} OBJECT "${source}")
  # MSM of Boost 1.74 names its constructors by template-id, which C++20
  # rejects: machine units are C++17, the rest of the tree C++20.
  set_target_properties(${objects} PROPERTIES UNITY_BUILD OFF CXX_STANDARD 17)
  target_link_libraries(${objects} PRIVATE ${ARG_LIBS})
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    target_compile_options(${objects} PRIVATE ${options})
  endif()
  if(ARG_ROWS AND ARG_ROWS GREATER 20)
    math(EXPR limit "((${ARG_ROWS} + 9) / 10) * 10")
    target_compile_definitions(${objects} PRIVATE BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
      BOOST_MPL_LIMIT_VECTOR_SIZE=${limit} BOOST_MPL_LIMIT_MAP_SIZE=${limit})
  endif()
  target_link_libraries(${target} PRIVATE ${objects})
endfunction()

# velmor_add_tests(<name> <dir> LIBS ... [PCH <list>...] [EXCLUDE <regex>]
#   [ALONE <suite>...] [EACH_ALONE]):
# one GoogleTest executable for the library in <dir>; the named header lists
# are precompiled beside GoogleTest's. EXCLUDE leaves out the test sources of
# a folder below <dir> that has a test program of its own. CTest runs each
# suite in a process of its own: a sanitized process takes most of a second
# to start, more than most tests take. The suites named in ALONE (every
# suite, with EACH_ALONE) run one test per process: their tests rely on what
# a process sets up once, or leave behind what the next test must not find.
function(velmor_add_tests name dir)
  if(NOT VELMOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "EACH_ALONE" "EXCLUDE" "LIBS;PCH;ALONE" ${ARGN})
  velmor_test_sources(srcs "${dir}")
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmor_testsupport GTest::gtest GTest::gmock)
  # Test code gains little from the full optimiser and costs most of the
  # build; the code under test keeps its own level.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  velmor_executable_common(${name})
  velmor_precompile(${name} VELMOR_PCH_TEST ${ARG_PCH})
  # A sanitizer slows a test several times over, most of all the crash tests
  # that start a child process dozens of times.
  if(VELMOR_SANITIZE)
    set(test_timeout 480)
  else()
    set(test_timeout 120)
  endif()
  math(EXPR suite_timeout "${test_timeout} * 3")
  # A process still running shortly before its limit writes its threads'
  # stacks, so a hang is seen, not only timed out.
  math(EXPR test_hang "${test_timeout} * 7 / 8")
  math(EXPR suite_hang "${suite_timeout} * 7 / 8")
  set(environment "VELMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMOR_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # The entries are written once the program is linked, from its own list of
  # tests; a change of these settings relinks it, so they are written again.
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(settings "${CMAKE_CURRENT_BINARY_DIR}/${name}_suite_settings.cmake")
  file(CONFIGURE OUTPUT "${settings}" CONTENT [==[
set(OUT [=[@suites@]=])
set(WORKDIR [=[@CMAKE_CURRENT_BINARY_DIR@]=])
set(ALONE [=[@ARG_ALONE@]=])
set(EACH_ALONE @ARG_EACH_ALONE@)
set(TEST_TIMEOUT @test_timeout@)
set(SUITE_TIMEOUT @suite_timeout@)
set(TEST_ENVIRONMENT [=[@environment@;VELMOR_TEST_HANG_SECONDS=@test_hang@]=])
set(SUITE_ENVIRONMENT [=[@environment@;VELMOR_TEST_HANG_SECONDS=@suite_hang@]=])
]==] @ONLY)
  set(script "${PROJECT_SOURCE_DIR}/cmake/VelmorSuiteTests.cmake")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${settings}" "${script}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>" -D "ARGS_FILE=${settings}" -P "${script}"
    VERBATIM)
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include}"
       "if(EXISTS [=[${suites}]=])\n"
       "  include([=[${suites}]=])\n"
       "else()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# A target with Qt code: Qt's keywords (signals, slots, emit) would clash
# with Boost.Signals2 and plain names, so only the Q_ macros exist.
function(velmor_qt target)
  cmake_parse_arguments(ARG "" "" "COMPONENTS" ${ARGN})
  set(libs)
  foreach(component IN LISTS ARG_COMPONENTS)
    list(APPEND libs Qt6::${component})
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# Compile definitions shared by every core translation unit. (Source paths in
# __FILE__ are relative to the source root through the global file prefix
# map, as the core's catch and throw locations show them.)
function(velmor_core_definitions target)
  target_compile_definitions(${target} PUBLIC BOOST_ENABLE_ASSERT_HANDLER)
endfunction()

# Precompiled third-party headers. Each list names only headers that most
# translation units of the target include anyway (directly or through the
# project's own headers); project headers stay out, so editing one of them
# never rebuilds a precompiled header.
set(VELMOR_PCH_BASE
  <boost/shared_ptr.hpp> <boost/make_shared.hpp> <boost/weak_ptr.hpp>
  <boost/enable_shared_from_this.hpp> <boost/optional.hpp> <boost/noncopyable.hpp>
  <boost/filesystem/path.hpp> <boost/filesystem/operations.hpp> <fmt/format.h>)
set(VELMOR_PCH_CORE ${VELMOR_PCH_BASE}
  <boost/signals2/signal.hpp> <boost/exception/info.hpp> <fmt/ostream.h> <nlohmann/json.hpp>)
set(VELMOR_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
# For targets with Qt code; only their .cpp files include Qt headers.
set(VELMOR_PCH_QT <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtWidgets/QApplication>
  <QtWidgets/QMessageBox>)
option(VELMOR_PCH "Precompile the heavy third-party headers" ON)

# velmor_precompile(<target> <list>...): the union of the named lists.
function(velmor_precompile target)
  if(NOT VELMOR_PCH)
    return()
  endif()
  set(headers)
  foreach(list IN LISTS ARGN)
    list(APPEND headers ${${list}})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# velmor_unity(<target> <size> [SKIP <regex>...]): compiles the target's C++
# sources in groups of <size>, each group one translation unit, so headers
# are read and templates instantiated once per group instead of once per
# file. A group names its members relative to the source or build root (on
# its include path), never by absolute path, so the compiler cache serves it
# in any clone. Sources matching a SKIP pattern stay on their own. Names in
# anonymous namespaces must differ between the files of one target. Off with
# VELMOR_UNITY for a developer who edits one file at a time.
option(VELMOR_UNITY "Compile each target's sources in groups" ON)
function(velmor_unity target size)
  if(NOT VELMOR_UNITY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept)
  set(groups)
  set(keys)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    set(skip OFF)
    if(NOT source MATCHES "\\.cpp$")
      set(skip ON)
    endif()
    foreach(pattern IN LISTS ARG_SKIP)
      if(source MATCHES "${pattern}")
        set(skip ON)
      endif()
    endforeach()
    if(skip)
      list(APPEND kept "${source}")
      continue()
    endif()
    string(FIND "${source}" "${PROJECT_BINARY_DIR}/" in_build)
    if(in_build EQUAL 0)
      file(RELATIVE_PATH relative "${PROJECT_BINARY_DIR}" "${source}")
    else()
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    endif()
    # A using-directive at namespace scope reaches the files after it in
    # its group: files are grouped only with files that have the same
    # directives, so none sees one it does not have itself. (Generated
    # sources, which do not exist yet when a fresh build folder is
    # configured, have none.)
    set(content "")
    if(EXISTS "${source}")
      file(READ "${source}" content)
    endif()
    string(REGEX MATCHALL "(^|\n)using namespace [^;\n]*" directives "${content}")
    list(TRANSFORM directives STRIP)
    list(SORT directives)
    list(REMOVE_DUPLICATES directives)
    string(MAKE_C_IDENTIFIER "k${directives}" key)
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(text_${key} "")
      set(count_${key} 0)
    endif()
    string(APPEND text_${key} "#include \"${relative}\"\n")
    math(EXPR count_${key} "${count_${key}} + 1")
    if(count_${key} EQUAL size)
      set(group "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
      file(CONFIGURE OUTPUT "${group}" CONTENT "${text_${key}}")
      list(APPEND groups "${group}")
      math(EXPR index "${index} + 1")
      set(text_${key} "")
      set(count_${key} 0)
    endif()
  endforeach()
  foreach(key IN LISTS keys)
    if(count_${key} GREATER 0)
      set(group "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
      file(CONFIGURE OUTPUT "${group}" CONTENT "${text_${key}}")
      list(APPEND groups "${group}")
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${groups})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
  # Each member is included once, so anonymous-namespace types in its
  # classes are not the header hazard this warning is about.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
