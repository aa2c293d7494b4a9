// GDI+ for the image class and the PNG writer on Windows.
#pragma once

#include "win32/types.h"

// GDI+'s headers need the COM declarations that the lean windows.h leaves out, first.
#include <objidl.h>
// (kept apart, so that include sorting leaves the order)
#include <gdiplus.h>

namespace w32 {

// Starts GDI+ once per module, on first use: GDI+ must not be started from a DLL's entry point
// or a static initialiser that runs there (the loader lock). It is never shut down; the process's
// end takes it down. False when it would not start.
bool gdiplus_ready();

// The class id of GDI+'s encoder for that MIME type ("image/png"); false when it has none.
bool gdiplus_encoder(const wchar_t* mime, CLSID& clsid);

}  // namespace w32
