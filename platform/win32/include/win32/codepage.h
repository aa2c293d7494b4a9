// Code-page conversion. The ANSI code page (CP_ACP) of this layer is 936 (GBK).
#pragma once

#include "win32/error.h"  // the conversions report failures through the thread's last error
#include "win32/types.h"

// Declared by windows.h on Windows.
#if !defined(_WIN32)
extern "C" {

W32API UINT GetACP(void);

// Windows conventions: cbMultiByte -1 means NUL-terminated (the terminator is converted and
// counted); a destination size of 0 answers the needed size; a too-small destination gives 0
// with ERROR_INSUFFICIENT_BUFFER; invalid input with MB_ERR_INVALID_CHARS gives 0 with
// ERROR_NO_UNICODE_TRANSLATION, without it each invalid sequence becomes U+FFFD.
W32API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
W32API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               BOOL* lpUsedDefaultChar);
}
#endif
