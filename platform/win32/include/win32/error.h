// The thread's last error, as the Win32 calls of this layer set it.
#pragma once

#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

W32API DWORD GetLastError(void);
W32API void SetLastError(DWORD dwErrCode);
}
#endif
