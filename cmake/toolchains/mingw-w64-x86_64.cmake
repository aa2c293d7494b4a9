# Cross build for Windows x64 with Debian's MinGW-w64 (GCC 12). The posix-thread variant of the
# compiler is the one with std::mutex and std::thread. The C++ runtime, libgcc and winpthread are
# linked statically into every DLL and program, so nothing but Windows' own DLLs (and ours) has to
# lie beside them. Usable on its own: cmake -DCMAKE_TOOLCHAIN_FILE=this-file -S . -B DIR
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OLVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OLVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OLVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OLVANE_MINGW_TRIPLE}-windres)
find_program(CMAKE_DLLTOOL ${OLVANE_MINGW_TRIPLE}-dlltool)
find_program(CMAKE_OBJDUMP ${OLVANE_MINGW_TRIPLE}-objdump)

# Windows builds of JsonCpp and GoogleTest: scripts/windows.sh makes them under build-windows/deps.
if(NOT DEFINED OLVANE_WINDOWS_DEPS)
  get_filename_component(OLVANE_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build-windows/deps/prefix ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${OLVANE_MINGW_TRIPLE} ${OLVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs and tools run through Wine (the project's prefix, code page 936).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine.sh)
endif()
