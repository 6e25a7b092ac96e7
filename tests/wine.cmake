# Windows tests under wine64: included by tests/CMakeLists.txt when
# OMBREX_WINDOWS is ON.
#
# The test programs are built by the nested project tests/win (mingw-w64).
# CTest runs them through scripts/wine-run.sh inside one wine session per
# test run: the fixture "wine" (scripts/wine-setup.sh, scripts/wine-cleanup.sh)
# starts an Xvfb display and a persistent wineserver on a prefix kept in the
# build tree. The fixture "wine_sfx" makes the self-extractors the tests run
# (scripts/wine-fixtures.sh, with the Linux builder), since the Windows tests
# cannot run the builder from inside wine.
include(ExternalProject)

set(OMBREX_WINE_SESSION ${CMAKE_BINARY_DIR}/wine)
set(OMBREX_WINE_FIXTURES ${CMAKE_BINARY_DIR}/wine/fixtures)
set(OMBREX_WINE_WORK ${CMAKE_BINARY_DIR}/wine/work)
set(OMBREX_SCREENSHOTS ${CMAKE_BINARY_DIR}/screenshots)
set(OMBREX_WIN_TESTS_DIR ${CMAKE_BINARY_DIR}/win-tests)
set(OMBREX_SCRIPTS ${CMAKE_SOURCE_DIR}/scripts)

set(win_tests_depends stub-x86_64)
if(TARGET ombrex-sfx)
  list(APPEND win_tests_depends ombrex-sfx)
endif()

ExternalProject_Add(win-tests-build
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/win
  BINARY_DIR ${OMBREX_WIN_TESTS_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64-posix.cmake
    -DCMAKE_BUILD_TYPE=Debug
    -DOMBREX_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS 1
  DEPENDS ${win_tests_depends})

# What every Windows test can find in its environment (robot.h: TestFolder).
set(wine_settings
  OMBREX_STUB_X64=${OMBREX_STUB_X64}
  OMBREX_FIXTURES=${OMBREX_WINE_FIXTURES}
  OMBREX_WORK=${OMBREX_WINE_WORK}
  OMBREX_SCREENSHOTS=${OMBREX_SCREENSHOTS}
  OMBREX_SCRIPTS=${OMBREX_SCRIPTS})

add_test(NAME wine-setup
  COMMAND sh ${OMBREX_SCRIPTS}/wine-setup.sh ${OMBREX_WINE_SESSION} ${wine_settings})
set_tests_properties(wine-setup PROPERTIES
  FIXTURES_SETUP wine LABELS wine TIMEOUT 120)

add_test(NAME wine-cleanup
  COMMAND sh ${OMBREX_SCRIPTS}/wine-cleanup.sh ${OMBREX_WINE_SESSION})
set_tests_properties(wine-cleanup PROPERTIES
  FIXTURES_CLEANUP wine LABELS wine TIMEOUT 60)

set(wine_fixtures wine)
if(TARGET ombrex-sfx)
  add_test(NAME wine-fixtures
    COMMAND sh ${OMBREX_SCRIPTS}/wine-fixtures.sh $<TARGET_FILE:ombrex-sfx>
            ${OMBREX_WINE_FIXTURES} ${OMBREX_WINE_WORK})
  set_tests_properties(wine-fixtures PROPERTIES
    FIXTURES_SETUP wine_sfx LABELS wine TIMEOUT 120)
  list(APPEND wine_fixtures wine_sfx)
endif()

# One CTest test per GoogleTest suite of tests/win/*.cpp, named wine.<Suite>:
# short output per test, and a failing suite is named in the summary. The
# suites are read from the sources, since the test program cannot be asked
# for its list at build time (it runs only inside the wine session).
file(GLOB win_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/*.cpp)
set(win_suites)
foreach(source IN LISTS win_test_sources)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${source} test_lines REGEX "^TEST(_F)?\\(")
  foreach(line IN LISTS test_lines)
    string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
    list(APPEND win_suites ${suite})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES win_suites)

foreach(suite IN LISTS win_suites)
  add_test(NAME wine.${suite}
    COMMAND sh ${OMBREX_SCRIPTS}/wine-run.sh ${OMBREX_WINE_SESSION}
            ${OMBREX_WIN_TESTS_DIR}/win-tests.exe --gtest_filter=${suite}.*)
  # One display for all: tests that take screenshots or move the focus must
  # not overlap. Each robot wait ends after seconds; TIMEOUT guards the rest.
  set_tests_properties(wine.${suite} PROPERTIES
    FIXTURES_REQUIRED "${wine_fixtures}"
    RESOURCE_LOCK wine_display
    LABELS wine
    TIMEOUT 180)
endforeach()
