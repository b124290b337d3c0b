# zenfa_add_test_suite(<name> [GUI|PLAIN] [AUTOMOC] SOURCES <files...> LIBS <targets...>)
# One GoogleTest program per area. Each test case becomes a CTest test,
# discovered when ctest runs so that building stays quick. The program's main
# makes a QCoreApplication (a QApplication with GUI; nothing of Qt with PLAIN,
# for the native libraries). Interface tests run on Qt's offscreen platform.
# A test file that declares a Q_OBJECT class asks for AUTOMOC. Tests find the
# source tree and the build's bin folder through support/test_paths.h.
find_package(GTest REQUIRED)
include(GoogleTest)
include(ZenfaTestPaths)

option(ZENFA_TESTS_UNOPTIMISED "Compile test programs without optimisation in Debug builds" ON)

function(zenfa_add_test_suite name)
  cmake_parse_arguments(ARG "GUI;PLAIN;AUTOMOC" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenfa_target_defaults(${name})
  # Test programs are thin callers of the code they test: compiled without
  # optimisation their sources build in half the time, while the libraries
  # under test keep the build's own level.
  if(ZENFA_TESTS_UNOPTIMISED)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  endif()
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(ARG_GUI)
    set(main zenfa_test_main_gui)
    zenfa_precompile(${name} ui test)
  elseif(ARG_PLAIN)
    set(main GTest::gtest_main)
    zenfa_precompile(${name} plain)
  else()
    set(main zenfa_test_main)
    zenfa_precompile(${name} core test)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main} zenfa_test_paths)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  get_property(native_targets GLOBAL PROPERTY ZENFA_NATIVE_LIBRARIES)
  if(native_targets)
    add_dependencies(${name} ${native_targets})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()

# zenfa_add_fuzz_replay(<target> TEST <name> CORPUS <folder> SOURCES <files...> LIBS <targets...>)
# A fuzz target built as a plain driver that replays its kept corpus, so every
# build runs it (each area's fuzz/build_fuzzer.sh builds it with libFuzzer).
function(zenfa_add_fuzz_replay target)
  cmake_parse_arguments(ARG "" "TEST;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES}
                 ${CMAKE_SOURCE_DIR}/tests/native/zenfa_signal/fuzz/replay_main.cpp)
  zenfa_target_defaults(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  get_property(native_targets GLOBAL PROPERTY ZENFA_NATIVE_LIBRARIES)
  if(native_targets)
    add_dependencies(${target} ${native_targets})
  endif()
  add_test(NAME ${ARG_TEST} COMMAND ${target} ${ARG_CORPUS})
endfunction()
