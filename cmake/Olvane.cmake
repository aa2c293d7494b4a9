# The build's own helpers, for every platform.

# One of the engine-side libraries that Windows binds by ordinal (Quillet.dll, qvconfigsdk.dll).
#   olvane_ordinal_library(NAME DLLNAME DEF SOURCES...)
# NAME is what the rest of the build links: the shared library itself on Linux; on Windows the
# import library by ordinal of the DLL target NAME_dll, named DLLNAME, which exports what DEF (in
# the calling folder) lists. The library's public headers are the calling folder's include/.
# Sets NAME_TARGET in the caller to the target that builds it, for the settings of its own.
function(olvane_ordinal_library name dll def)
  if(WIN32)
    set(target ${name}_dll)
  else()
    set(target ${name})
  endif()
  add_library(${target} SHARED ${ARGN})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${target} PRIVATE ${OLVANE_NO_UNDEFINED})
  if(WIN32)
    olvane_ordinal_dll(${target} ${dll} ${CMAKE_CURRENT_SOURCE_DIR}/${def} ${name})
  endif()
  set(${name}_TARGET ${target} PARENT_SCOPE)
endfunction()
