// What a host draws one port on: a window, which the component and the engine read the size of,
// and a memory surface of the same size in a DC. The window is made first and destroyed last.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "host/Surface.h"
#include "win32/win32.h"

namespace host {

class Canvas {
public:
    // A window that cannot be made leaves wnd() null and no surface; a surface that cannot be
    // made leaves ok() false.
    Canvas(int nWidth, int nHeight, uint32_t nFill = 0) : m_hWnd(HostCreateWindow(nWidth, nHeight)) {
        if (m_hWnd) m_surface = std::make_unique<Surface>(nWidth, nHeight, nFill);
    }
    ~Canvas() {
        m_surface.reset();
        if (m_hWnd) HostDestroyWindow(m_hWnd);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return m_hWnd && m_surface && m_surface->ok(); }
    HWND wnd() const { return m_hWnd; }
    HDC dc() const { return m_surface ? m_surface->dc() : nullptr; }
    Surface& surface() { return *m_surface; }
    const Surface& surface() const { return *m_surface; }

    // A new surface of this size, and the window resized to it; false, with the canvas as it was,
    // when the surface cannot be made.
    bool Resize(int nWidth, int nHeight, uint32_t nFill = 0) {
        if (!m_hWnd) return false;
        auto surface = std::make_unique<Surface>(nWidth, nHeight, nFill);
        if (!surface->ok()) return false;
        m_surface = std::move(surface);
        HostResizeWindow(m_hWnd, nWidth, nHeight);
        return true;
    }

private:
    HWND m_hWnd = nullptr;
    std::unique_ptr<Surface> m_surface;
};

}  // namespace host
