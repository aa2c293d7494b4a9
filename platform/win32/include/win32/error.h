// The thread's last error, as the Win32 calls of this layer set it.
#pragma once

#include "win32/types.h"

extern "C" {

W32API DWORD GetLastError(void);
W32API void SetLastError(DWORD dwErrCode);
}
