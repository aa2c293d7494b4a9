// The image class on Windows: GDI+ (its flat API) decodes, GDI draws.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gdiplus_session.h"
#include "win32/image.h"

using namespace Gdiplus::DllExports;

namespace {

// The same limits as on Linux: pictures are icons, and anything beyond this is refused.
constexpr int kMaxSide = 16384;
// 67,108,864 pixels, or 256 MiB at 4 bytes each: 16384 x 4096 just passes, while 16384 x 16384 is
// refused though both sides are within kMaxSide.
constexpr int64_t kMaxPixels = int64_t(1) << 26;
// Also keeps the size within a DWORD, which ReadFile takes as its count.
constexpr LONGLONG kMaxFileBytes = 256LL << 20;

// Closes the file on every way out of read_file. CreateFileW reports failure as
// INVALID_HANDLE_VALUE, not null, hence the test.
struct HandleCloser {
    HANDLE h;
    ~HandleCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The file's bytes, read whole: GDI+ then decodes from memory and never holds the file open, so a
// file changed on disk shows on the next load.
HRESULT read_file(LPCSTR ansi, std::vector<BYTE>& data) {
    // The length -1 makes the count include the terminating NUL, so 0 is a failed conversion and 1
    // an empty name; both are refused.
    const int wn = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, nullptr, 0);
    if (wn <= 1) return E_INVALIDARG;
    std::wstring path(size_t(wn), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, path.data(), wn) != wn)
        return E_INVALIDARG;
    // Sharing for writing lets a file load while another program has it open for writing.
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart <= 0 || size.QuadPart > kMaxFileBytes) return E_FAIL;
    data.resize(size_t(size.QuadPart));
    DWORD got = 0;
    // A file that shrank after its size was taken gives fewer bytes and is refused.
    if (!ReadFile(file.h, data.data(), DWORD(data.size()), &got, nullptr) || got != data.size())
        return E_FAIL;
    return S_OK;
}

struct StreamRelease {
    IStream* p;
    ~StreamRelease() {
        if (p) p->Release();
    }
};

struct BitmapRelease {
    Gdiplus::GpBitmap* p = nullptr;
    ~BitmapRelease() {
        if (p) GdipDisposeImage(p);
    }
};

}  // namespace

CImage::~CImage() {
    Destroy();
}

HRESULT CImage::Load(LPCSTR pszFileName) {
    // Drops the old picture first, so a failed load leaves the image null rather than showing the
    // previous one.
    Destroy();
    if (!pszFileName) return E_INVALIDARG;
    if (!w32::gdiplus_ready()) return E_FAIL;
    try {
        std::vector<BYTE> data;
        if (HRESULT hr = read_file(pszFileName, data); FAILED(hr)) return hr;
        // CreateStreamOnHGlobal needs movable memory.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
        if (!mem) return E_OUTOFMEMORY;
        if (void* p = GlobalLock(mem)) {
            memcpy(p, data.data(), data.size());
            GlobalUnlock(mem);
        }
        StreamRelease stream{nullptr};
        // TRUE hands the memory to the stream, which frees it on its last release. When the call
        // fails there is no such owner, so it is freed here.
        if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream.p))) {
            GlobalFree(mem);
            return E_OUTOFMEMORY;
        }
        // Declared after the stream, so it is disposed of first: GDI+ may still read from the
        // stream while the bitmap lives.
        BitmapRelease picture;
        if (GdipCreateBitmapFromStream(stream.p, &picture.p) != Gdiplus::Ok || !picture.p) return E_FAIL;
        UINT w = 0, h = 0;
        Gdiplus::PixelFormat format = 0;
        if (GdipGetImageWidth(picture.p, &w) != Gdiplus::Ok ||
            GdipGetImageHeight(picture.p, &h) != Gdiplus::Ok ||
            GdipGetImagePixelFormat(picture.p, &format) != Gdiplus::Ok)
            return E_FAIL;
        // Checked before the section is made, so an oversized picture costs no pixel memory here;
        // the product is taken in 64 bits.
        if (w == 0 || h == 0 || w > UINT(kMaxSide) || h > UINT(kMaxSide) || int64_t(w) * h > kMaxPixels)
            return E_FAIL;
        const bool alpha = (format & PixelFormatAlpha) != 0 || (format & PixelFormatPAlpha) != 0;

        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = LONG(w);
        // A negative height puts the top row first in memory, matching the positive stride given
        // to GDI+ below.
        bmi.bmiHeader.biHeight = -LONG(h);
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = bm ? CreateCompatibleDC(nullptr) : nullptr;
        if (!bm || !dc || !SelectObject(dc, bm)) {
            // The DC goes before the bitmap, because a bitmap still selected into a DC cannot be
            // deleted.
            if (dc) DeleteDC(dc);
            if (bm) DeleteObject(bm);
            return E_OUTOFMEMORY;
        }
        // GDI+ writes the pixels straight into the section: BGRA with straight (not premultiplied)
        // alpha for pictures with alpha, as loaded, and a top byte of 0 for the others.
        Gdiplus::BitmapData locked{};
        locked.Width = w;
        locked.Height = h;
        // Rows of 32-bit pixels need no padding: a width of 3 gives 12 bytes, already a multiple
        // of 4.
        locked.Stride = INT(w * 4);
        locked.PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
        locked.Scan0 = bits;
        const Gdiplus::GpRect all(0, 0, INT(w), INT(h));
        // ImageLockModeUserInputBuf makes GDI+ fill the buffer described in locked instead of
        // allocating its own, converting to the requested format on the way.
        const bool read = GdipBitmapLockBits(picture.p, &all,
                                             Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                             locked.PixelFormat, &locked) == Gdiplus::Ok;
        if (read) GdipBitmapUnlockBits(picture.p, &locked);
        if (!read) {
            DeleteDC(dc);
            DeleteObject(bm);
            return E_FAIL;
        }
        if (!alpha) {
            auto* px = static_cast<uint32_t*>(bits);
            // Forces the unused top byte to 0: 0xFF102030 becomes 0x00102030.
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i) px[i] &= 0x00FFFFFFu;
        }
        // From here the members own the bitmap and the DC. They are set only after every step has
        // succeeded, so no failure leaves them half filled.
        m_hBitmap = bm;
        m_hDC = dc;
        m_pBits = bits;
        m_nWidth = int(w);
        m_nHeight = int(h);
        m_bAlpha = alpha;
        return S_OK;
    } catch (const std::bad_alloc&) {
        Destroy();
        return E_OUTOFMEMORY;
    }
}

bool CImage::IsNull() const {
    return m_hBitmap == nullptr;
}
int CImage::GetWidth() const {
    return m_nWidth;
}
int CImage::GetHeight() const {
    return m_nHeight;
}
int CImage::GetBPP() const {
    // Describes the picture, not its storage: one without alpha answers 24 though its section
    // holds 32 bits a pixel.
    return IsNull() ? 0 : (m_bAlpha ? 32 : 24);
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest) const {
    if (IsNull()) return FALSE;
    if (m_bAlpha) {
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return AlphaBlend(hDestDC, xDest, yDest, m_nWidth, m_nHeight, m_hDC, 0, 0, m_nWidth, m_nHeight, bf);
    }
    // Source and destination sizes are equal, so this copies pixels one to one.
    return StretchBlt(hDestDC, xDest, yDest, m_nWidth, m_nHeight, m_hDC, 0, 0, m_nWidth, m_nHeight, SRCCOPY);
}

void CImage::Destroy() {
    if (m_hDC) DeleteDC(m_hDC);  // gives the bitmap back, so that it can be deleted
    if (m_hBitmap) DeleteObject(m_hBitmap);
    // Cleared handles make a second call harmless, as when the destructor runs after an explicit
    // Destroy.
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = 0;
    m_bAlpha = false;
}
