# zenfa_add_test_suite(<name> [GUI|PLAIN] SOURCES <files...> LIBS <targets...>)
# One GoogleTest program per area. Each test case becomes a CTest test,
# discovered when ctest runs so that building stays quick. The program's main
# makes a QCoreApplication (a QApplication with GUI; nothing of Qt with PLAIN,
# for the native libraries). Interface tests run on Qt's offscreen platform.
find_package(GTest REQUIRED)
include(GoogleTest)

function(zenfa_add_test_suite name)
  cmake_parse_arguments(ARG "GUI;PLAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenfa_target_defaults(${name})
  if(ARG_GUI)
    set(main zenfa_test_main_gui)
  elseif(ARG_PLAIN)
    set(main GTest::gtest_main)
  else()
    set(main zenfa_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZENFA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             ZENFA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  get_property(native_targets GLOBAL PROPERTY ZENFA_NATIVE_LIBRARIES)
  if(native_targets)
    add_dependencies(${name} ${native_targets})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()
