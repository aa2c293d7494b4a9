// PNG output of 32-bit DIB sections on Windows, through GDI+'s PNG encoder. As on Linux, the
// file appears whole or not at all: it is written beside its place and then moved there.
#include <cstdint>
#include <string>
#include <vector>

#include "gdiplus_session.h"
#include "win32/dib.h"
#include "win32/png.h"

using namespace Gdiplus::DllExports;

namespace {

bool wide_path(LPCSTR ansi, std::wstring& out) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 1) return false;
    out.assign(size_t(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n) != n) return false;
    out.pop_back();
    return true;
}

}  // namespace

extern "C" {

BOOL HostWriteBitmapPng(HBITMAP hbm, LPCSTR pszPath) {
    if (!hbm || !pszPath || !w32::gdiplus_ready()) return FALSE;
    DIBSECTION dib{};
    if (GetObjectW(hbm, sizeof(dib), &dib) != sizeof(dib) || dib.dsBm.bmBitsPixel != 32 || !dib.dsBm.bmBits)
        return FALSE;
    const int w = dib.dsBm.bmWidth, h = dib.dsBm.bmHeight;
    if (w <= 0 || h <= 0) return FALSE;
    std::wstring path;
    CLSID clsid{};
    if (!wide_path(pszPath, path) || !w32::gdiplus_encoder(L"image/png", clsid)) return FALSE;
    try {
        // GDI itself hands the rows over top-down, whichever way the section was made (what
        // GetObject tells of a section's orientation differs between GDI's implementations).
        std::vector<uint32_t> pixels(size_t(w) * h);
        BITMAPINFO bmi = HostTopDownDibInfo(w, h);
        HDC dc = CreateCompatibleDC(nullptr);
        const int rows = dc ? GetDIBits(dc, hbm, 0, UINT(h), pixels.data(), &bmi, DIB_RGB_COLORS) : 0;
        if (dc) DeleteDC(dc);
        if (rows != h) return FALSE;
        // 24-bit RGB rows: the top byte of a surface is not part of the picture.
        const int stride = (w * 3 + 3) & ~3;
        std::vector<BYTE> rgb(size_t(stride) * h);
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = pixels.data() + size_t(y) * w;
            BYTE* out = rgb.data() + size_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                out[3 * x] = BYTE(row[x]);
                out[3 * x + 1] = BYTE(row[x] >> 8);
                out[3 * x + 2] = BYTE(row[x] >> 16);
            }
        }
        Gdiplus::GpBitmap* bitmap = nullptr;
        if (GdipCreateBitmapFromScan0(w, h, stride, PixelFormat24bppRGB, rgb.data(), &bitmap) != Gdiplus::Ok)
            return FALSE;
        const std::wstring temp = path + L".part";
        const bool saved = GdipSaveImageToFile(bitmap, temp.c_str(), &clsid, nullptr) == Gdiplus::Ok;
        GdipDisposeImage(bitmap);
        if (saved && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return TRUE;
        DeleteFileW(temp.c_str());
        return FALSE;
    } catch (...) {
        return FALSE;
    }
}

BOOL HostWriteDCPng(HDC hdc, LPCSTR pszPath) {
    if (!hdc) return FALSE;
    return HostWriteBitmapPng(static_cast<HBITMAP>(GetCurrentObject(hdc, OBJ_BITMAP)), pszPath);
}
}
