# Windows DLLs whose exports a .def file lists by ordinal, without names. Their import library
# is made from the same .def by dlltool, so every module linking them binds each entry by ordinal.
#   olvane_ordinal_dll(TARGET DLLNAME DEF LINKNAME)  names the DLL, links the .def into it and
#   makes LINKNAME, the interface library that consumers link (the target's name on Linux).
function(olvane_ordinal_dll target dll def linkname)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${dll} PREFIX "" LINK_DEPENDS ${def})
  target_sources(${target} PRIVATE ${def})
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${dll}-ordinals.a)
  add_custom_command(OUTPUT ${implib} COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll}.dll
                                              --output-lib ${implib}
                     DEPENDS ${def} COMMENT "Import library of ${dll}.dll by ordinal")
  add_custom_target(${target}_implib DEPENDS ${implib})
  add_library(${linkname} INTERFACE)
  target_link_libraries(${linkname} INTERFACE ${implib} $<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>)
  target_include_directories(${linkname} INTERFACE $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(${linkname} ${target}_implib ${target})
endfunction()

# The decorated names a client of the platform's C++ compiler imports, from a .def of
# NAME=FUNCTION aliases linked into the DLL beside its __declspec(dllexport) classes, and the
# MSVC import library of those names (TARGET's OUTPUT_NAME.lib, made by llvm-dlltool from the
# names before each '=', beside the MinGW import library).
find_program(OLVANE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
function(olvane_msvc_exports target def)
  get_target_property(dll ${target} OUTPUT_NAME)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
  target_sources(${target} PRIVATE ${def})
  file(STRINGS ${def} lines)
  set(names "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([^ \t;=]+)=")
      string(APPEND names "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  set(namesdef ${CMAKE_CURRENT_BINARY_DIR}/${dll}-msvc.def)
  # Written through a copy so that an unchanged list leaves the file (and the library) alone.
  file(WRITE ${namesdef}.new "${names}")
  configure_file(${namesdef}.new ${namesdef} COPYONLY)
  set(lib ${PROJECT_BINARY_DIR}/lib/${dll}.lib)
  add_custom_command(OUTPUT ${lib} COMMAND ${OLVANE_LLVM_DLLTOOL} -m i386:x86-64 -d ${namesdef} -D ${dll}.dll -l ${lib}
                     DEPENDS ${namesdef} COMMENT "MSVC import library ${dll}.lib")
  add_custom_target(${target}_msvc_implib ALL DEPENDS ${lib})
  set_target_properties(${target} PROPERTIES OLVANE_MSVC_IMPLIB ${lib})
endfunction()
