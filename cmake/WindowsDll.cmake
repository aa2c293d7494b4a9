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
