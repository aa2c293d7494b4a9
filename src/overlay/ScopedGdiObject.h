// A pen or font made for one drawing step. While it lives it is selected into the DC; then the
// object the DC held before is selected back and the new one deleted, in that order. An object
// that could not be made (null) is neither selected nor deleted, so the DC keeps its own.
#pragma once

#include "win32/win32.h"

namespace VKM {

class ScopedGdiObject {
public:
    ScopedGdiObject(HDC hDC, HGDIOBJ hObject)
        : m_hDC(hDC), m_hObject(hObject), m_hOld(hObject ? SelectObject(hDC, hObject) : nullptr) {}
    ~ScopedGdiObject() {
        if (m_hObject == nullptr) return;
        // Put back even when the selection failed (m_hOld null), as GDI's own callers do: the
        // object must not be deleted while it might still be selected.
        SelectObject(m_hDC, m_hOld);
        DeleteObject(m_hObject);
    }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

    // Whether the object was made.
    explicit operator bool() const { return m_hObject != nullptr; }

private:
    HDC m_hDC;
    HGDIOBJ m_hObject;
    HGDIOBJ m_hOld;
};

}  // namespace VKM
