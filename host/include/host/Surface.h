// A memory DC with a 32-bit top-down surface selected: the host side of drawing, shared by the
// replay tool, the element, the tests, the benchmarks and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win32.h"

namespace host {

class Surface {
public:
    // A size that is not positive, or a surface that cannot be made, leaves ok() false and
    // draws nowhere.
    Surface(int nWidth, int nHeight, uint32_t nFill = 0) : m_nWidth(nWidth), m_nHeight(nHeight) {
        if (nWidth <= 0 || nHeight <= 0) return;
        m_hDC = CreateCompatibleDC(nullptr);
        if (!m_hDC) return;
        void* bits = nullptr;
        m_hBitmap = HostCreateTopDownDib(m_hDC, nWidth, nHeight, &bits);
        if (!m_hBitmap || !bits) return;
        m_hOld = SelectObject(m_hDC, m_hBitmap);
        if (!m_hOld || m_hOld == HGDI_ERROR) return;
        m_pBits = static_cast<uint32_t*>(bits);
        for (size_t i = 0; i < size(); ++i) m_pBits[i] = nFill;
    }
    ~Surface() {
        if (m_hDC && m_hOld && m_hOld != HGDI_ERROR) SelectObject(m_hDC, m_hOld);
        if (m_hBitmap) DeleteObject(m_hBitmap);
        if (m_hDC) DeleteDC(m_hDC);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool ok() const { return m_pBits != nullptr; }
    HDC dc() const { return m_hDC; }
    HBITMAP bitmap() const { return m_hBitmap; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    // Pixels, 0 when the surface could not be made.
    size_t size() const {
        return m_pBits ? static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) : 0;
    }
    // The pixel as 0x00RRGGBB (BGRA bytes in memory), or 0xFFFFFFFF outside the surface.
    uint32_t At(int x, int y) const {
        if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0xFFFFFFFFu;
        return m_pBits[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(x)] &
               0x00FFFFFFu;
    }
    uint32_t* bits() const { return m_pBits; }

private:
    int m_nWidth, m_nHeight;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint32_t* m_pBits = nullptr;
};

}  // namespace host
