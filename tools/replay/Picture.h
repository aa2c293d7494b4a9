// Pictures in memory, and laying them onto the surfaces frames are drawn on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Surface.h"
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

// Copies a picture of the surface's size onto it; any other size is left undrawn.
void FillSurface(host::Surface& surface, const Picture& picture);

}  // namespace replay
