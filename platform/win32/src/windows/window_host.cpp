// The host calls for windows, on real USER windows: hidden, with no frame or caption, so that a
// window's rectangle is exactly the size the host asked for.
#include <algorithm>
#include <mutex>

#include "win32/window.h"

namespace {

constexpr wchar_t kClassName[] = L"OlvaneHostWindow";

bool register_class() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        ok = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return ok;
}

}  // namespace

extern "C" {

HWND HostCreateWindow(int nWidth, int nHeight) {
    if (!register_class()) return nullptr;
    // WS_EX_NOACTIVATE and WS_EX_TOOLWINDOW keep it off the task bar should it ever be shown.
    return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0, 0,
                           std::max(nWidth, 0), std::max(nHeight, 0), nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

BOOL HostMoveWindow(HWND hWnd, int x, int y) {
    return hWnd && SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL HostResizeWindow(HWND hWnd, int nWidth, int nHeight) {
    return hWnd && SetWindowPos(hWnd, nullptr, 0, 0, std::max(nWidth, 0), std::max(nHeight, 0),
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL HostDestroyWindow(HWND hWnd) {
    return hWnd && DestroyWindow(hWnd);
}
}
