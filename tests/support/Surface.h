// A memory DC with a 32-bit top-down surface selected, for drawing tests.
#pragma once

#include <cstdint>

#include "win32/win32.h"

namespace rec {

// Ties a memory DC to a 32-bit DIB section, so that a test draws through dc() and reads the pixels
// straight from memory with At(). The constructor creates, selects and fills the bitmap, and the
// destructor undoes this in reverse. Copying is deleted because the object owns its handles.
class Surface {
public:
    Surface(int nWidth, int nHeight, uint32_t nFill = 0) : m_nWidth(nWidth), m_nHeight(nHeight) {
        m_hDC = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = nWidth;
        bmi.bmiHeader.biHeight = -nHeight;  // top-down
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hBitmap = CreateDIBSection(m_hDC, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pBits = static_cast<uint32_t*>(bits);
        m_hOld = SelectObject(m_hDC, m_hBitmap);
        for (int i = 0; m_pBits && i < nWidth * nHeight; ++i) m_pBits[i] = nFill;
    }
    ~Surface() {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(m_hDC, m_hOld);
        DeleteObject(m_hBitmap);
        DeleteDC(m_hDC);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_hDC; }
    HBITMAP bitmap() const { return m_hBitmap; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    // The pixel as 0x00RRGGBB (BGRA bytes in memory), or 0xFFFFFFFF outside the surface.
    uint32_t At(int x, int y) const {
        if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0xFFFFFFFFu;
        // Clearing the top byte keeps a real pixel from equalling the outside answer; (2, 1) at
        // width 10 is index 12.
        return m_pBits[y * m_nWidth + x] & 0x00FFFFFFu;
    }
    uint32_t* bits() const { return m_pBits; }

private:
    int m_nWidth, m_nHeight;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint32_t* m_pBits = nullptr;
};

}  // namespace rec
