// Marks the classes that the component library exports. Everything else stays hidden.
//
// The binary interface on Windows is the one the platform's own C++ compiler gives these
// declarations: its table layout (one slot-0 entry for the virtual destructor), its member
// contracts and its standard strings. A client built in that ABI (_MSC_VER: cl, clang-cl) reads
// the plain declarations. GCC (MinGW-w64) clients, and the component itself, are given
// declarations of the same layout spelled for GCC: OLVANE_GNU_WINDOWS marks them.
#pragma once

#if defined(_WIN32)
#if defined(OLVANE_BUILDING)
#define OLVANE_API __declspec(dllexport)
#else
#define OLVANE_API __declspec(dllimport)
#endif
#if !defined(_MSC_VER)
#define OLVANE_GNU_WINDOWS 1
#endif
#else
#define OLVANE_API __attribute__((visibility("default")))
#endif
