# Source lists shared by the host and the Windows builds.
#
# Each subsystem is one folder of src/. A file ending in _win.cpp is built
# for Windows only, one ending in _host.cpp for the host only; every other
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
