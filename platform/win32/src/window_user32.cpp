// The host calls for windows, on real USER windows: hidden, with no frame or caption, so that a
// window's rectangle is exactly the size the host asked for.
//
// Every host window belongs to one thread of this module that does nothing but pump its
// messages. USER runs a window's moves and resizes on the thread that owns it: a window owned by
// a thread that waits (a test's main thread joining its workers, a tool busy drawing) would
// block every other thread's HostMoveWindow or HostResizeWindow for good.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win32/window.h"

namespace {

constexpr wchar_t kClassName[] = L"OlvaneHostWindow";
constexpr UINT kCreate = WM_APP + 1;  // wParam: a CreateRequest

struct CreateRequest {
    int nWidth, nHeight;
    HWND hWnd = nullptr;
    bool bDone = false;
};

std::mutex g_mutex;
std::condition_variable g_done;
DWORD g_nPumpThread = 0;

void Pump(HANDLE hReady) {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the thread's queue
    g_nPumpThread = GetCurrentThreadId();
    SetEvent(hReady);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCreate) {
            auto* req = reinterpret_cast<CreateRequest*>(msg.wParam);
            // WS_EX_NOACTIVATE and WS_EX_TOOLWINDOW keep it off the task bar should it be shown.
            HWND hWnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0, 0,
                                        req->nWidth, req->nHeight, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
            std::lock_guard lock(g_mutex);
            req->hWnd = hWnd;
            req->bDone = true;
            g_done.notify_all();
            continue;
        }
        DispatchMessageW(&msg);
    }
}

// The pump thread's id, started on first use; 0 when it could not be.
DWORD PumpThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
        HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!hReady) return;
        std::thread(Pump, hReady).detach();  // it lives as long as the process
        WaitForSingleObject(hReady, INFINITE);
        CloseHandle(hReady);
    });
    return g_nPumpThread;
}

}  // namespace

extern "C" {

HWND HostCreateWindow(int nWidth, int nHeight) {
    const DWORD id = PumpThread();
    if (id == 0) return nullptr;
    CreateRequest req{std::max(nWidth, 0), std::max(nHeight, 0)};
    if (!PostThreadMessageW(id, kCreate, reinterpret_cast<WPARAM>(&req), 0)) return nullptr;
    std::unique_lock lock(g_mutex);
    g_done.wait(lock, [&] { return req.bDone; });
    return req.hWnd;
}

BOOL HostMoveWindow(HWND hWnd, int x, int y) {
    return hWnd && SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL HostResizeWindow(HWND hWnd, int nWidth, int nHeight) {
    return hWnd && SetWindowPos(hWnd, nullptr, 0, 0, std::max(nWidth, 0), std::max(nHeight, 0),
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only the owning thread may destroy a window: WM_CLOSE, sent, has it do so before this returns.
BOOL HostDestroyWindow(HWND hWnd) {
    if (!hWnd || !IsWindow(hWnd)) return FALSE;
    SendMessageW(hWnd, WM_CLOSE, 0, 0);
    return !IsWindow(hWnd);
}
}
