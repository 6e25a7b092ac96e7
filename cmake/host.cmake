# Host build: resource packer, host library, test support.
set(OMBREX_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(${CMAKE_SOURCE_DIR}/cmake/sources.cmake)
find_package(ZLIB REQUIRED)

set(OMBREX_HOST_FLAGS -Wall -Wextra -Wno-unused-parameter -g)
set(OMBREX_SAN_FLAGS)
if(OMBREX_SANITIZE)
  set(OMBREX_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

# The resource packer: texts and dialog templates -> raw deflate arrays.
add_executable(pack-resources tools/pack-resources.cpp)
target_link_libraries(pack-resources PRIVATE ZLIB::ZLIB)
target_compile_options(pack-resources PRIVATE ${OMBREX_HOST_FLAGS})

set(OMBREX_RESOURCE_INPUTS
  ${CMAKE_SOURCE_DIR}/src/container/messages.txt
  ${CMAKE_SOURCE_DIR}/src/ui/main-dialog.txt
  ${CMAKE_SOURCE_DIR}/src/ui/password-dialog.txt)
# The generated folder is an include folder too: container/messages.h is the
# enum MessageId of the catalogue's record names.
set(OMBREX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(OMBREX_RESOURCES_CPP ${OMBREX_GENERATED_DIR}/resources.cpp)
set(OMBREX_MESSAGES_H ${OMBREX_GENERATED_DIR}/container/messages.h)
add_custom_command(
  OUTPUT ${OMBREX_RESOURCES_CPP} ${OMBREX_MESSAGES_H}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBREX_GENERATED_DIR}/container
  COMMAND pack-resources ${OMBREX_RESOURCE_INPUTS} ${OMBREX_RESOURCES_CPP} ${OMBREX_MESSAGES_H}
  DEPENDS pack-resources ${OMBREX_RESOURCE_INPUTS}
  COMMENT "Packing the message catalogue and dialog templates")
add_custom_target(resources DEPENDS ${OMBREX_RESOURCES_CPP} ${OMBREX_MESSAGES_H})

# The non-UI code on the host: the engine (src/ without the *_win.cpp files)
# and the POSIX host's shared part (src/platform/host/), compiled once per
# set of flags; then bound either to the POSIX host (posix_host.cpp: the
# builder, the benchmarks) or to the tests' scriptable fake
# (tests/support/fake_host.cpp: the unit tests, host-extract, the fuzzers).
ombrex_sources(OMBREX_HOST_SOURCES host)
file(GLOB OMBREX_PLATFORM_HOST CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/host/*.cpp)
set(OMBREX_POSIX_BINDING ${CMAKE_SOURCE_DIR}/src/platform/host/posix_host.cpp)
list(REMOVE_ITEM OMBREX_PLATFORM_HOST ${OMBREX_POSIX_BINDING})
set(OMBREX_FAKE_HOST ${CMAKE_SOURCE_DIR}/tests/support/fake_host.cpp)

function(ombrex_engine_objects name)
  add_library(${name} OBJECT ${OMBREX_HOST_SOURCES} ${OMBREX_PLATFORM_HOST} ${OMBREX_RESOURCES_CPP})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${OMBREX_GENERATED_DIR})
  target_compile_options(${name} PUBLIC ${OMBREX_HOST_FLAGS} ${ARGN})
  add_dependencies(${name} resources)
endfunction()

# A static library of the engine's objects and one binding; the objects'
# flags (and link flags) pass on to whatever links it.
function(ombrex_host_library name objects binding)
  add_library(${name} STATIC $<TARGET_OBJECTS:${objects}> ${binding})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${OMBREX_GENERATED_DIR})
  get_target_property(flags ${objects} COMPILE_OPTIONS)
  target_compile_options(${name} PUBLIC ${flags})
  target_link_options(${name} PUBLIC ${ARGN})
endfunction()

# With sanitizers: the unit tests' library (the fake) and the checked
# builder's (the POSIX host).
if(BUILD_TESTING)
  ombrex_engine_objects(ombrex_engine_checked ${OMBREX_SAN_FLAGS})
  ombrex_host_library(ombrex_host ombrex_engine_checked ${OMBREX_FAKE_HOST} ${OMBREX_SAN_FLAGS})
  target_include_directories(ombrex_host PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
  ombrex_host_library(ombrex_posix ombrex_engine_checked ${OMBREX_POSIX_BINDING} ${OMBREX_SAN_FLAGS})
endif()
# Optimised and plain, for the builder and the benchmarks.
ombrex_engine_objects(ombrex_engine_fast -O2 -DNDEBUG)
ombrex_host_library(ombrex_host_fast ombrex_engine_fast ${OMBREX_POSIX_BINDING})
