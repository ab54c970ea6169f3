# What keeps a build cheap: a compiler cache that serves any clone of the
# tree, line-table debug information and a fast linker. Included before any
# target is made, so every compile and link sees the same settings.

# The cache hashes paths relative to the source root and not the build
# folder, and the objects themselves name files relative to the root, so a
# second clone in another folder is served from what the first one stored.
# The settings travel on the launcher's command line: they hold for every
# build of this tree without the caller setting anything.
find_program(CCACHE_PROGRAM ccache)
option(VELMOR_USE_CCACHE "Compile through ccache when it is installed" ON)
if(CCACHE_PROGRAM AND VELMOR_USE_CCACHE)
  set(VELMOR_CCACHE_LAUNCHER
    env
    "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
    CCACHE_NOHASHDIR=1
    # Precompiled headers: the header is included with -include, its
    # defines and time macros are not part of the cached result, and a
    # fresh clone's files are all newer than any cache entry.
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_MAXSIZE=20G
    ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELMOR_CCACHE_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${VELMOR_CCACHE_LAUNCHER})
endif()
# Source paths in __FILE__ and in the debug information are relative to the
# source root. The compiler sees them either absolute or, through the cache,
# relative to the build folder ("../Halvik/..."): both forms are mapped.
file(RELATIVE_PATH VELMOR_SOURCE_FROM_BUILD "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" VELMOR_SOURCE_FROM_BUILD "${VELMOR_SOURCE_FROM_BUILD}")
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
if(VELMOR_SOURCE_FROM_BUILD)
  add_compile_options("-ffile-prefix-map=${VELMOR_SOURCE_FROM_BUILD}/=")
endif()
if(NOT PROJECT_BINARY_DIR MATCHES "^${PROJECT_SOURCE_DIR}/")
  add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()

# Line tables are enough for backtraces and addresses in crash reports, at
# a fraction of the cost of full debug information.
option(VELMOR_FULL_DEBUG_INFO "Full debug information (-g) instead of line tables (-g1)" OFF)
if(NOT VELMOR_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# lld links the large test programs several times faster than the system
# linker and extracts archive members as it does (mold 1.10 pulls members the
# program never calls and fails on their references); without lld the system
# linker serves.
find_program(VELMOR_LLD ld.lld)
if(VELMOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()
