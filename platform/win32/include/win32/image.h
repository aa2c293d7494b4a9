// The image class: load a picture from a file, draw it at its own size, release it.
#pragma once

#include <memory>

#include "win32/types.h"

struct CImagePicture;

class W32API CImage {
public:
    CImage() = default;
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Loads BMP, GIF, JPEG, PNG (and what else the decoder reads) from a path in the ANSI
    // code page. A missing, truncated or unknown file gives a failing HRESULT and leaves the
    // image empty. Decoded pictures are kept in a small cache that follows the file (by the
    // system's notices of changes where it gives them, else by a check on every load), so a
    // changed file is decoded again and a missing one fails.
    HRESULT Load(LPCSTR pszFileName);
    bool IsNull() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetBPP() const;  // 32 for pictures with alpha, 24 otherwise
    // Draws at its own size with the top-left corner at (x, y): AlphaBlend (source-over, constant
    // alpha 255, per-pixel alpha) for pictures with alpha, StretchBlt SRCCOPY 1:1 otherwise.
    BOOL Draw(HDC hDestDC, int xDest, int yDest) const;
    void Destroy();

private:
    HRESULT LoadPicture(LPCSTR pszFileName);

    std::shared_ptr<const CImagePicture> m_pPicture;  // shared with the cache; never written
};

// The size a picture file's header gives (BMP, GIF, JPEG, PNG, TIFF, ICO), read from the start of
// the file without decoding it, whatever the image class's limits; FALSE when the file cannot be
// read or its header gives no size. For tools that hand picture files to other decoders.
W32API BOOL HostGetPictureSize(LPCSTR pszFileName, int* pnWidth, int* pnHeight);

// Empties the image class's kept pictures and lets go of what watches their files (on Windows,
// an open handle on each folder on their paths). Images loaded before keep their pictures. The
// component calls it when its last port closes.
W32API void HostReleaseKeptPictures();
