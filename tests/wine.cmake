# Windows tests under wine: included by tests/CMakeLists.txt when
# OMBREX_WINDOWS is ON.
#
# The test programs are built by the nested project tests/win (mingw-w64).
# CTest runs them through scripts/wine-run.sh inside one wine session per
# test run: the fixture "wine" (scripts/wine-setup.sh, scripts/wine-cleanup.sh)
# starts an Xvfb display and a persistent wineserver on a prefix kept in the
# build tree. The tests cannot run the builder from inside wine, so fixtures
# make the self-extractors first (scripts/wine-fixtures.sh, with the Linux
# builder).
#
# Every suite runs on both stubs: wine.<Suite> against self-extractors with the
# 64-bit stub, wine32.<Suite> against the same self-extractors with the 32-bit
# stub (the builder's default), which run under wine's 32-bit loader in qemu-user
# (scripts/pe32-runtime.sh). The test program itself is 64-bit on both sides:
# only the programs under test differ. Each side has its own fixtures and work
# folder, named to the test program by OMBREX_FIXTURES and OMBREX_WORK.
include(ExternalProject)

set(OMBREX_WINE_SESSION ${CMAKE_BINARY_DIR}/wine)
set(OMBREX_SCREENSHOTS ${CMAKE_BINARY_DIR}/screenshots)
set(OMBREX_WIN_TESTS_DIR ${CMAKE_BINARY_DIR}/win-tests)
set(OMBREX_SCRIPTS ${CMAKE_SOURCE_DIR}/scripts)

set(win_tests_depends stub-x86_64 stub-i686)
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

# What every Windows test can find in its environment (robot.h: TestFolder);
# the settings of a side (below) are added to each of its tests.
set(wine_common_settings OMBREX_SCRIPTS=${OMBREX_SCRIPTS})

# The sides: the name of their tests, the builder's --arch, their stub, where
# their screenshots go.
set(wine_sides wine wine32)
set(wine_arch 64)
set(wine32_arch 32)
set(wine_stub ${OMBREX_STUB_X64})
set(wine32_stub ${OMBREX_STUB_X86})
set(wine_screenshots ${OMBREX_SCREENSHOTS})
set(wine32_screenshots ${OMBREX_SCREENSHOTS}/pe32)
# Suites that do not run on the 32-bit side: the robot's own tests drive a
# 64-bit probe program, not a stub.
set(wine32_skipped_suites RobotControls RobotInput RobotMessageBox RobotProgram RobotTimeouts
  RobotWineSettings)

foreach(side IN LISTS wine_sides)
  set(${side}_settings
    OMBREX_ARCH=${${side}_arch}
    OMBREX_STUB=${${side}_stub}
    OMBREX_SCREENSHOTS=${${side}_screenshots}
    OMBREX_FIXTURES=${OMBREX_WINE_SESSION}/fixtures${${side}_arch}
    OMBREX_WORK=${OMBREX_WINE_SESSION}/work${${side}_arch})
endforeach()

# The session's own settings are the 64-bit side's: a program run by hand
# with scripts/wine-run.sh sees that side.
add_test(NAME wine-setup
  COMMAND sh ${OMBREX_SCRIPTS}/wine-setup.sh ${OMBREX_WINE_SESSION}
          ${wine_common_settings} ${wine_settings})
set_tests_properties(wine-setup PROPERTIES
  FIXTURES_SETUP wine LABELS wine TIMEOUT 300)

add_test(NAME wine-cleanup
  COMMAND sh ${OMBREX_SCRIPTS}/wine-cleanup.sh ${OMBREX_WINE_SESSION})
set_tests_properties(wine-cleanup PROPERTIES
  FIXTURES_CLEANUP wine LABELS wine TIMEOUT 60)

# One CTest test per GoogleTest suite of tests/win/*.cpp and side, named
# wine.<Suite> and wine32.<Suite>: short output per test, and a failing suite
# is named in the summary. The suites are read from the sources, since the
# test program cannot be asked for its list at build time (it runs only inside
# the wine session).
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

foreach(side IN LISTS wine_sides)
  set(side_fixtures wine)
  if(TARGET ombrex-sfx)
    add_test(NAME ${side}-fixtures
      COMMAND sh ${OMBREX_SCRIPTS}/wine-fixtures.sh $<TARGET_FILE:ombrex-sfx>
              ${OMBREX_WINE_SESSION}/fixtures${${side}_arch} ${OMBREX_WINE_SESSION}/work${${side}_arch}
              ${${side}_arch})
    set_tests_properties(${side}-fixtures PROPERTIES
      FIXTURES_SETUP ${side}_sfx LABELS wine TIMEOUT 120)
    list(APPEND side_fixtures ${side}_sfx)
  endif()
  foreach(suite IN LISTS win_suites)
    if(suite IN_LIST ${side}_skipped_suites)
      continue()
    endif()
    add_test(NAME ${side}.${suite}
      COMMAND sh ${OMBREX_SCRIPTS}/wine-run.sh ${OMBREX_WINE_SESSION} ${${side}_settings}
              ${OMBREX_WIN_TESTS_DIR}/win-tests.exe --gtest_filter=${suite}.*)
    # One display for all: tests that take screenshots or move the focus must
    # not overlap. Each robot wait ends after seconds; TIMEOUT guards the rest.
    # Exit code 77: the 32-bit runtime is missing (scripts/wine-run.sh).
    set_tests_properties(${side}.${suite} PROPERTIES
      FIXTURES_REQUIRED "${side_fixtures}"
      RESOURCE_LOCK wine_display
      LABELS "wine;${side}"
      SKIP_RETURN_CODE 77
      TIMEOUT 300)
  endforeach()
endforeach()

# Names in code page 932 with a second byte 0x5C, unpacked in a Japanese
# locale by each stub (scripts/wine-codepage.sh).
if(TARGET ombrex-sfx)
  foreach(side IN LISTS wine_sides)
    add_test(NAME ${side}.CodePage932Names
      COMMAND sh ${OMBREX_SCRIPTS}/wine-codepage.sh ${OMBREX_WINE_SESSION} ${${side}_arch} ${${side}_stub}
              $<TARGET_FILE:ombrex-sfx> ${OMBREX_WINE_SESSION}/codepage${${side}_arch})
    set_tests_properties(${side}.CodePage932Names PROPERTIES
      FIXTURES_REQUIRED wine
      RESOURCE_LOCK wine_display
      LABELS "wine;${side}"
      SKIP_RETURN_CODE 77
      TIMEOUT 300)
  endforeach()
endif()
