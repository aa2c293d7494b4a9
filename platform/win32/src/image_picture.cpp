// The image class's parts that do not depend on its decoder: the picture's release, its size
// and its drawing. Built over this layer on Linux and over the real GDI on Windows.
#include "image_picture.h"

#include "win32/blit.h"
#include "win32/dc.h"

CImagePicture::~CImagePicture() {
    if (dc) DeleteDC(dc);  // gives the bitmap back, so that it can be deleted
    if (bitmap) DeleteObject(bitmap);
}

bool CImage::IsNull() const {
    return m_pPicture == nullptr;
}
int CImage::GetWidth() const {
    return m_pPicture ? m_pPicture->width : 0;
}
int CImage::GetHeight() const {
    return m_pPicture ? m_pPicture->height : 0;
}
int CImage::GetBPP() const {
    return IsNull() ? 0 : (m_pPicture->alpha ? 32 : 24);
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest) const {
    if (IsNull()) return FALSE;
    const CImagePicture& p = *m_pPicture;
    if (p.alpha) {
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return AlphaBlend(hDestDC, xDest, yDest, p.width, p.height, p.dc, 0, 0, p.width, p.height, bf);
    }
    return StretchBlt(hDestDC, xDest, yDest, p.width, p.height, p.dc, 0, 0, p.width, p.height, SRCCOPY);
}
