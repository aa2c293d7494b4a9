// Windows: rectangles that a host creates, moves and resizes.
#include <limits>
#include <mutex>
#include <new>

#include "gdi_internal.h"
#include "win32/codepage.h"
#include "win32/window.h"

using namespace w32;

namespace {

// Guards every window's geometry: hosts resize on one thread while painters read on another.
std::mutex g_geometry;

bool fits(int64_t origin, int64_t extent) {
    return origin + extent <= std::numeric_limits<LONG>::max();
}

}  // namespace

extern "C" {

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::shared_ptr<Window> w = table().find<Window>(hWnd, Kind::Window);
    if (!w) {
        if (lpRect) *lpRect = RECT{0, 0, 0, 0};
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_geometry);
    *lpRect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
    return TRUE;
}

HWND HostCreateWindow(int nWidth, int nHeight) {
    try {
        auto w = std::make_shared<Window>();
        w->width = nWidth > 0 ? nWidth : 0;
        w->height = nHeight > 0 ? nHeight : 0;
        return reinterpret_cast<HWND>(table().insert(std::move(w)));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Moves and resizes that would carry the right or bottom edge past the LONG range are
// refused, so that GetWindowRect never reports a wrapped rectangle.
BOOL HostMoveWindow(HWND hWnd, int x, int y) {
    std::shared_ptr<Window> w = table().find<Window>(hWnd, Kind::Window);
    if (!w) return FALSE;
    std::lock_guard lock(g_geometry);
    if (!fits(x, w->width) || !fits(y, w->height)) return FALSE;
    w->x = x;
    w->y = y;
    return TRUE;
}

BOOL HostResizeWindow(HWND hWnd, int nWidth, int nHeight) {
    std::shared_ptr<Window> w = table().find<Window>(hWnd, Kind::Window);
    if (!w) return FALSE;
    const int width = nWidth > 0 ? nWidth : 0;
    const int height = nHeight > 0 ? nHeight : 0;
    std::lock_guard lock(g_geometry);
    if (!fits(w->x, width) || !fits(w->y, height)) return FALSE;
    w->width = width;
    w->height = height;
    return TRUE;
}

BOOL HostDestroyWindow(HWND hWnd) {
    return table().take(hWnd, Kind::Window) ? TRUE : FALSE;
}

}  // extern "C"
