# Source lists shared by the host and the Windows builds.
#
# Each subsystem is one folder of src/. A file ending in _win.cpp is built
# for Windows only, one ending in _host.cpp for the host only (the host's
# platform, src/platform/host/, is globbed apart in cmake/host.cmake); every other
# .cpp is built for both.
set(OMBREX_SUBSYSTEMS startup container errors extract decode ui)

function(ombrex_sources out platform)
  set(result)
  foreach(dir IN LISTS OMBREX_SUBSYSTEMS)
    file(GLOB files CONFIGURE_DEPENDS "${OMBREX_SOURCE_DIR}/src/${dir}/*.cpp")
    foreach(f IN LISTS files)
      if(platform STREQUAL "host" AND f MATCHES "_win\\.cpp$")
        continue()
      endif()
      if(platform STREQUAL "win" AND f MATCHES "_host\\.cpp$")
        continue()
      endif()
      list(APPEND result "${f}")
    endforeach()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The stubs are built for size (-Os), except the files that every byte of an
# archive passes through, built for speed (-O2): the decoder's fast loop, the
# CRC, the byte path and the cipher. The rest of the decoder (block headers,
# table building, the careful symbol loop that takes the last bytes of each
# input block and of the window) runs a few times per block and is built for
# size with the rest. inflate_bench builds the decoder the same way, so that
# it times the code the stubs run.
set(OMBREX_SPEED_SOURCES decode/inflate_fast.cpp decode/crc32.cpp decode/byte_path.cpp
  decode/decrypt.cpp)

# Gives each of the given sources the stubs' optimisation (in the calling
# directory): -O2 for the speed sources, -Os for the others.
function(ombrex_stub_optimisation)
  foreach(f IN LISTS ARGN)
    set(level -Os)
    foreach(fast IN LISTS OMBREX_SPEED_SOURCES)
      if(f MATCHES "/src/${fast}$")
        set(level -O2)
      endif()
    endforeach()
    set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS ${level})
  endforeach()
endfunction()
