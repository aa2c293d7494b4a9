# What `cmake --install` of the Windows build lays out, the Windows SDK: bin/ the three DLLs,
# lib/ the MSVC import library Olvane.lib and MinGW's libOlvane.dll.a, include/ the interface
# headers with the Win32 types they name, and lib/cmake/olvane/ a CMake package for MinGW
# clients. `cpack` makes a ZIP of the same tree.
include(CMakePackageConfigHelpers)

set(OLVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/olvane)

install(TARGETS olvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES $<TARGET_FILE:quillet_dll> $<TARGET_FILE:qvconfigsdk_dll> DESTINATION ${CMAKE_INSTALL_BINDIR})
get_target_property(OLVANE_MSVC_IMPLIB olvane OLVANE_MSVC_IMPLIB)
install(FILES ${OLVANE_MSVC_IMPLIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/olvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
# Of the Win32 layer only the types: on Windows they are windows.h's, and the layer's host calls
# are no part of the DLL.
install(FILES ${PROJECT_SOURCE_DIR}/platform/win32/include/win32/types.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/win32)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/olvaneWindowsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/olvaneConfig.cmake INSTALL_DESTINATION ${OLVANE_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/olvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/olvaneConfig.cmake ${PROJECT_BINARY_DIR}/olvaneConfigVersion.cmake
        DESTINATION ${OLVANE_CMAKE_DIR})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME olvane)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)  # the DLLs without their debug information
include(CPack)
