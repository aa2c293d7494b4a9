// Marks the classes that the component library exports. Everything else stays hidden.
#pragma once

#if defined(_WIN32)
#if defined(OLVANE_BUILDING)
#define OLVANE_API __declspec(dllexport)
#else
#define OLVANE_API __declspec(dllimport)
#endif
#else
#define OLVANE_API __attribute__((visibility("default")))
#endif
