// The decoded picture that the image class holds, the same for its Linux and Windows decoders.
#pragma once

#include "win32/image.h"
#include "win32/objects.h"

// A decoded picture on a DIB section of its own, selected into a DC of its own for the blits.
// Immutable once made, so that a cache and any number of images may share it.
struct CImagePicture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int width = 0, height = 0;
    bool alpha = false;
    CImagePicture() = default;
    CImagePicture(const CImagePicture&) = delete;
    CImagePicture& operator=(const CImagePicture&) = delete;
    ~CImagePicture();
};
