# Windows build: the stubs (both targets) and the Windows tests, each a nested
# CMake project with its own mingw-w64 toolchain.
include(ExternalProject)

set(OMBREX_STUB_DIR ${CMAKE_BINARY_DIR}/stubs)
foreach(arch x86_64 i686)
  ExternalProject_Add(stub-${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/stub
    BINARY_DIR ${CMAKE_BINARY_DIR}/stub-${arch}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DOMBREX_SOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DOMBREX_RESOURCES_CPP=${OMBREX_RESOURCES_CPP}
      -DOMBREX_ARCH=${arch}
      -DOMBREX_STUB_OUT=${OMBREX_STUB_DIR}/ombrex-stub-${arch}.exe
    INSTALL_COMMAND ""
    BUILD_ALWAYS 1
    DEPENDS resources)
endforeach()
set(OMBREX_STUB_X64 ${OMBREX_STUB_DIR}/ombrex-stub-x86_64.exe)
set(OMBREX_STUB_X86 ${OMBREX_STUB_DIR}/ombrex-stub-i686.exe)

# The stubs' budgets in bytes: CTest `stub-budget` fails when a stub grows
# past its own, so that growth is a decision taken here (docs/footprint.md).
set(OMBREX_STUB_BUDGET_X64 40960)
set(OMBREX_STUB_BUDGET_X86 36864)
