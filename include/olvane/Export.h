// Marks the classes that the component library exports. Everything else stays hidden.
#pragma once

#if defined(OLVANE_BUILDING) || !defined(_WIN32)
#define OLVANE_API __attribute__((visibility("default")))
#else
#define OLVANE_API
#endif
