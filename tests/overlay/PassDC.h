// A logged memory DC prepared the way the render pass prepares it (transparent background, stock
// DC pen, null brush), with the log cleared afterwards.
#pragma once

#include "host/Surface.h"
#include "support/DrawLogQuery.h"

namespace rec {

class PassDC {
public:
    PassDC(int nWidth, int nHeight) : m_surface(nWidth, nHeight) {
        SetBkMode(dc(), TRANSPARENT);
        SelectObject(dc(), GetStockObject(DC_PEN));
        SelectObject(dc(), GetStockObject(NULL_BRUSH));
        HostEnableDrawLog(dc(), true);
    }
    HDC dc() const { return m_surface.dc(); }
    const host::Surface& surface() const { return m_surface; }
    std::vector<DrawLogEntry> Log() const { return HostGetDrawLog(dc()); }
    std::vector<DrawLogEntry> Log(const std::string& call) const { return Named(dc(), call); }
    void Clear() { HostClearDrawLog(dc()); }

private:
    host::Surface m_surface;
};

}  // namespace rec
