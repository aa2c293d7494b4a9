// Windows. There is no window system here: a host (a client, a tool, a test) creates a
// window of a given client size and resizes it; the layer only answers GetWindowRect.
#pragma once

#include "win32/types.h"

extern "C" {

#if !defined(_WIN32)
// Fills *lpRect with the window's rectangle. An unknown or null handle gives FALSE and,
// when lpRect is not null, an all-zero rectangle.
W32API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
#endif

// Host side. On Windows these make and change real windows, hidden, without a frame, so that the
// window's rectangle is the size asked for. A window's rectangle is (x, y, x + width, y + height); width and
// height may be zero (a minimised window). Negative sizes are stored as zero.
W32API HWND HostCreateWindow(int nWidth, int nHeight);
W32API BOOL HostMoveWindow(HWND hWnd, int x, int y);
W32API BOOL HostResizeWindow(HWND hWnd, int nWidth, int nHeight);
W32API BOOL HostDestroyWindow(HWND hWnd);
}
