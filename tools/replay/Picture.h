// Pictures in memory and the memory surfaces frames are drawn on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

namespace replay {

// 32-bit pixels as a DIB section holds them: 0xAARRGGBB, rows top-down.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> pixels;
};

// A quiet checkerboard of two greys, so that overlays of any colour stand out.
Picture NeutralPattern(int nWidth, int nHeight);

// Resampled to the size: area averaging when shrinking, bilinear when enlarging.
Picture ScalePicture(const Picture& source, int nWidth, int nHeight);

// Loads an image file through the image class; pictures with alpha are laid over the neutral
// pattern. strPathUtf8 is a file system path; false when it cannot be read.
bool LoadPicture(const std::string& strPathUtf8, Picture& picture);

// A memory DC with a 32-bit top-down DIB section of the given size selected.
class Surface {
public:
    Surface(int nWidth, int nHeight);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool ok() const { return m_pBits != nullptr; }
    HDC dc() const { return m_hDC; }
    HBITMAP bitmap() const { return m_hBitmap; }
    uint32_t* bits() const { return m_pBits; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }

    // Copies a picture of the surface's size onto it.
    void Fill(const Picture& picture);

private:
    int m_nWidth;
    int m_nHeight;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
    uint32_t* m_pBits = nullptr;
};

}  // namespace replay
