# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

option(ZENFA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Four of the undefined-behaviour checks are left out: a null dereference and
# an access outside an object already stop AddressSanitizer with a stack, and
# misaligned and wrapping pointers do not occur in code that copies bytes with
# memcpy. Those four put a described check on nearly every member access:
# they made a fifth of the compile time, and their descriptions were nine
# tenths of each library's relocated data, which every test process paid for
# in page faults when it started.
set(ZENFA_UBSAN_LEFT_OUT null,alignment,object-size,pointer-overflow)
if(ZENFA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=${ZENFA_UBSAN_LEFT_OUT}
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=${ZENFA_UBSAN_LEFT_OUT})
endif()

# Our own code: every warning is an error. Third-party headers come in through
# imported targets, which CMake marks as system headers.
# g++ 12 reports false "may be used uninitialized" and "may overlap" inside
# the standard library (std::function, <regex>, std::string built from braced
# lists) under the sanitizers and at -O3; those two stay warnings only. In
# Release it also reports false out-of-bounds writes in std::vector's inlined
# copies of a few bytes, which stay warnings there.
set(ZENFA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers
    -Wno-error=maybe-uninitialized -Wno-error=restrict
    $<$<CONFIG:Release>:-Wno-error=array-bounds> $<$<CONFIG:Release>:-Wno-error=stringop-overflow>)
if(ZENFA_SANITIZE)
  list(APPEND ZENFA_WARNINGS -Wno-maybe-uninitialized)
endif()

# zenfa_target_defaults(<target>): warnings and include root for our targets.
function(zenfa_target_defaults target)
  target_compile_options(${target} PRIVATE ${ZENFA_WARNINGS})
endfunction()

# Precompiled headers for the heavy third-party headers (the standard library,
# Qt, QCoro, GoogleTest, the JSON library). Each target makes its own from
# one of the sets in cmake/pch; ccache needs the "pch_defines" and
# "time_macros" sloppiness for them (scripts/build-env sets it). Off by
# default: with ccache warm they saved no build time, and each precompiled
# header takes 160-183 MB of the build folder.
option(ZENFA_PCH "Precompile the heavy third-party headers" OFF)

# zenfa_precompile(<target> <set>...): `set` is core, ui, test or plain.
function(zenfa_precompile target)
  if(NOT ZENFA_PCH)
    return()
  endif()
  set(headers)
  foreach(set IN LISTS ARGN)
    list(APPEND headers ${CMAKE_SOURCE_DIR}/cmake/pch/${set}.h)
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Unity builds: a target that opts in compiles its sources in batches, so the
# heavy headers (the JSON library, GoogleTest, Qt) are read and their inline
# code generated once a batch instead of once a file. On a cold build with the
# sanitizers this halves the compile time of the larger targets; a change to
# one file recompiles its batch. The batches are cut in source order.
option(ZENFA_UNITY "Compile the larger targets' sources in batches" ON)
set(ZENFA_UNITY_BATCH 8 CACHE STRING "Sources in one batch of a unity target")

# zenfa_unity(<target> [ALONE <paths...>]): batches the target's sources.
# ALONE names sources (or folders, relative to the calling CMakeLists) that
# are compiled by themselves: files whose file-local names (an anonymous
# namespace, `static`) another source of the target also defines, files that
# use a word Qt defines as a macro (`slots`, `signals`, `emit`) without Qt's
# headers of their own, and areas that change too often to share a batch.
function(zenfa_unity target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  if(NOT ZENFA_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZENFA_UNITY_BATCH})
  # A batch includes its sources, so g++ takes their file-local types for a
  # header's and warns when a template instantiated with one is a member.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  set(alone)
  foreach(path IN LISTS ARG_ALONE)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE full)
    if(IS_DIRECTORY ${full})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${full}/*.cpp)
      list(APPEND alone ${found})
    else()
      list(APPEND alone ${full})
    endif()
  endforeach()
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# zenfa_add_subdirectories(<dir>): adds every immediate sub-folder of <dir>
# that has a CMakeLists.txt, so that a new area needs no edit elsewhere.
function(zenfa_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# zenfa_glob_sources(<var> <dir>...): the .cpp files under each folder.
function(zenfa_glob_sources var)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# zenfa_native_library(<target> <sources...>): a stand-in platform library,
# a C-ABI shared object placed beside the executable (lib<name>.so).
function(zenfa_native_library target)
  add_library(${target} SHARED ${ARGN})
  zenfa_target_defaults(${target})
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY ZENFA_NATIVE_LIBRARIES ${target})
endfunction()
