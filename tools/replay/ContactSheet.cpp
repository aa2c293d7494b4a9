/*
 * Thins a run of frames to evenly spaced thumbnails and lays them out as one labelled PNG. Add
 * scales and stores a frame as it is offered, so the caller's pixels are not needed afterwards.
 * Write derives the grid from what was kept and draws it on a surface of its own, leaving the
 * thumbnails unchanged.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "win32/win32.h"

namespace replay {

namespace {

constexpr int kGap = 8;
constexpr int kLabelHeight = 18;
constexpr uint32_t kSheetColor = 0xFF202326u;

}  // namespace

// Rounds up so the expected frames fit: 1000 give (1000 + 95) / 96 = 11, which keeps 91. The
// minimum of 1 keeps the modulo in Add valid.
ContactSheet::ContactSheet(long long nExpected)
    : m_nStride(std::max<long long>(1, (nExpected + kMaxThumbnails - 1) / kMaxThumbnails)) {}

void ContactSheet::Add(const uint32_t* pixels, int nWidth, int nHeight, const std::string& strLabel) {
    const long long n = m_nOffered++;
    // The frame is already counted here, so a rejected one does not shift the spacing. The size
    // check holds the limit when more frames come than were expected.
    if (!pixels || nWidth <= 0 || nHeight <= 0 || n % m_nStride != 0 ||
        m_vecThumbs.size() >= static_cast<size_t>(kMaxThumbnails))
        return;
    Picture frame;
    frame.nWidth = nWidth;
    frame.nHeight = nHeight;
    frame.pixels.assign(pixels, pixels + static_cast<size_t>(nWidth) * nHeight);
    const int w = std::min(kThumbnailWidth, nWidth);
    // 1920 by 1080 becomes 240 by 135. Narrower frames keep their size.
    const int h = std::max(1, static_cast<int>(static_cast<long long>(nHeight) * w / nWidth));
    m_vecThumbs.push_back(Thumb{ScalePicture(frame, w, h), strLabel});
}

bool ContactSheet::Write(const std::string& strPath) const {
    if (m_vecThumbs.empty()) return false;
    const int n = static_cast<int>(m_vecThumbs.size());
    // Nearly square, up to six columns: 10 thumbnails give 4 columns and 3 rows.
    const int nCols = std::min(6, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    const int nRows = (n + nCols - 1) / nCols;
    int nCellHeight = 0;
    for (const Thumb& t : m_vecThumbs) nCellHeight = std::max(nCellHeight, t.picture.nHeight);
    const int nCellWidth = kThumbnailWidth;
    const int nWidth = kGap + nCols * (nCellWidth + kGap);
    const int nHeight = kGap + nRows * (nCellHeight + kLabelHeight + kGap);

    host::Surface sheet(nWidth, nHeight);
    if (!sheet.ok()) return false;
    std::fill(sheet.bits(), sheet.bits() + static_cast<size_t>(nWidth) * nHeight, kSheetColor);

    LOGFONTA lf{};
    lf.lfHeight = 14;
    HFONT hFont = CreateFontIndirectA(&lf);
    HGDIOBJ hOldFont = hFont ? SelectObject(sheet.dc(), hFont) : nullptr;
    SetBkMode(sheet.dc(), TRANSPARENT);
    SetTextColor(sheet.dc(), RGB(0xC8, 0xCC, 0xD0));
    for (int i = 0; i < n; ++i) {
        const Thumb& t = m_vecThumbs[i];
        const int x0 = kGap + (i % nCols) * (nCellWidth + kGap) + (nCellWidth - t.picture.nWidth) / 2;
        const int y0 = kGap + (i / nCols) * (nCellHeight + kLabelHeight + kGap);
        for (int y = 0; y < t.picture.nHeight; ++y)
            std::copy_n(t.picture.pixels.data() + static_cast<size_t>(y) * t.picture.nWidth, t.picture.nWidth,
                        sheet.bits() + static_cast<size_t>(y0 + y) * nWidth + x0);
        TextOutA(sheet.dc(), kGap + (i % nCols) * (nCellWidth + kGap), y0 + nCellHeight + 2,
                 t.strLabel.c_str(), static_cast<int>(t.strLabel.size()));
    }
    // GDI requires a font to be deselected before it is deleted.
    if (hOldFont) SelectObject(sheet.dc(), hOldFont);
    if (hFont) DeleteObject(hFont);
    errno = 0;  // so that the caller reads the writer's own reason
    return HostWriteBitmapPng(sheet.bitmap(), strPath.c_str()) != FALSE;
}

}  // namespace replay
