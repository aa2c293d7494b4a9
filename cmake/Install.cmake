# What `cmake --install` puts in place for client applications: the public headers, the component
# library with the Win32 layer, engine and SDK that it loads, a CMake package (find_package(olvane)
# gives olvane::olvane) and a pkg-config file. The installed libraries find each other through
# their $ORIGIN run path, so the prefix may be moved.
include(CMakePackageConfigHelpers)

set(OLVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/olvane)

set_target_properties(olvane_win32 PROPERTIES EXPORT_NAME win32)
install(TARGETS olvane olvane_win32 quillet qvconfigsdk EXPORT olvaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/olvane ${PROJECT_SOURCE_DIR}/platform/win32/include/win32
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

install(EXPORT olvaneTargets NAMESPACE olvane:: FILE olvaneTargets.cmake DESTINATION ${OLVANE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/olvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/olvaneConfig.cmake INSTALL_DESTINATION ${OLVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/olvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/olvaneConfig.cmake ${PROJECT_BINARY_DIR}/olvaneConfigVersion.cmake
        DESTINATION ${OLVANE_CMAKE_DIR})

# The prefix is found from the file's own place, so that `cmake --install --prefix` anywhere
# gives a file that points at what was installed beside it.
set(OLVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH OLVANE_PC_TO_PREFIX /${OLVANE_PC_DIR} /)
string(REGEX REPLACE "/$" "" OLVANE_PC_TO_PREFIX "${OLVANE_PC_TO_PREFIX}")
get_target_property(OLVANE_WIN32_NAME olvane_win32 OUTPUT_NAME)
configure_file(${CMAKE_CURRENT_LIST_DIR}/olvane.pc.in ${PROJECT_BINARY_DIR}/olvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/olvane.pc DESTINATION ${OLVANE_PC_DIR})
