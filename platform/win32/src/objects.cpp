// The GDI object calls: creating pens, brushes, fonts and bitmaps, deleting and describing them.
#include "win32/objects.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "gdi_internal.h"
#include "text_engine.h"
#include "win32/codepage.h"

namespace w32 {

SurfaceView view_of(const Bitmap& bm) {
    SurfaceView v;
    if (!bm.bits) return v;
    v.width = bm.width;
    v.height = bm.height;
    if (bm.bottom_up) {
        v.origin = bm.bits + ptrdiff_t(bm.height - 1) * bm.stride;
        v.stride = -bm.stride;
    } else {
        v.origin = bm.bits;
        v.stride = bm.stride;
    }
    return v;
}

}  // namespace w32

using namespace w32;

namespace {

// Surfaces stay addressable with int row arithmetic and within a sane size.
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 28;

// Created bitmaps keep the live count right however they die (Object's destructor takes them
// off it), in one allocation with their control block.
template <class T>
std::shared_ptr<T> make_counted(GdiCreateKind kind) {
    auto obj = std::make_shared<T>();
    obj->counted = true;
    count_created(kind, +1);
    return obj;
}

// A created pen or font into the table and onto the live count (DeleteObject takes it off);
// null for an injected failure, or (saying so) when no slot can be had.
template <class T>
HGDIOBJ insert_counted(GdiCreateKind kind, const T& value) {
    if (take_injected_failure(kind)) return nullptr;
    const uintptr_t h = table().insert(value);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    count_created(kind, +1);
    return reinterpret_cast<HGDIOBJ>(h);
}

HFONT create_font(const LOGFONTW& lf) {
    if (take_injected_failure(GdiCreateKind::Font)) return nullptr;
    // The font's words straight from the caller's LOGFONTW, the last one put together in a
    // register: built as a Font on the stack, the narrow stores of the cut name and the stock
    // index would hold up the wide reads that follow.
    static_assert(offsetof(Font, lf) == 0 && offsetof(Font, stock_index) == sizeof(LOGFONTW) &&
                  sizeof(LOGFONTW) % 8 == 4 && sizeof(Font) == sizeof(LOGFONTW) + 4);
    constexpr size_t kWords = sizeof(Font) / 8;
    uint64_t words[kWords];
    std::memcpy(words, &lf, (kWords - 1) * 8);
    // The last word: the name's last two characters, the last of them cut (a name that fills
    // the array is cut, never overrun), and the stock index -1 of a created font.
    uint32_t tail = 0;
    std::memcpy(&tail, reinterpret_cast<const char*>(&lf) + (kWords - 1) * 8, 4);
    static_assert(offsetof(LOGFONTW, lfFaceName) + (LF_FACESIZE - 1) * sizeof(WCHAR) == (kWords - 1) * 8 + 2);
    static_assert(std::endian::native == std::endian::little, "the first character is the low half");
    tail &= 0xFFFFu;  // the first of the two characters stays
    words[kWords - 1] = uint64_t(tail) | (uint64_t(uint32_t(-1)) << 32);
    const uintptr_t h = table().insert_words(Kind::Font, words, false);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    count_created(GdiCreateKind::Font, +1);
    return reinterpret_cast<HFONT>(h);
}

// What both bitmap creations share: the size limit, an injected failure and the counted object,
// with pixels of its own (zeroed, as DIB sections are) when `own_pixels`; null with the error set
// when any of them fails.
std::shared_ptr<Bitmap> new_bitmap(int64_t width, int64_t height, bool own_pixels) {
    if (width * height > kMaxSurfacePixels || take_injected_failure(GdiCreateKind::Bitmap)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        auto bm = make_counted<Bitmap>(GdiCreateKind::Bitmap);
        if (own_pixels) {
            bm->pixels = std::make_unique<uint32_t[]>(size_t(width * height));
            bm->bits = bm->pixels.get();
            bm->stride = ptrdiff_t(width);
        }
        bm->width = int(width);
        bm->height = int(height);
        return bm;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace

extern "C" {

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // The documented styles; the ones only ExtCreatePen takes (user styles, alternate) and
    // unknown ones are refused.
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Pen pen;
    pen.style = iStyle;
    pen.width = cWidth;
    pen.color = color;
    return reinterpret_cast<HPEN>(insert_counted(GdiCreateKind::Pen, pen));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    Brush brush;
    brush.color = color;
    if (const uintptr_t h = table().insert(brush)) return reinterpret_cast<HBRUSH>(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return create_font(*lplf);
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW lf{};
    std::memcpy(&lf, lplf, offsetof(LOGFONTA, lfFaceName));
    static_assert(offsetof(LOGFONTA, lfFaceName) == offsetof(LOGFONTW, lfFaceName));
    size_t n = 0;
    while (n < LF_FACESIZE && lplf->lfFaceName[n]) ++n;
    // The face name is in the ANSI code page; one that does not convert is taken as empty,
    // which gives the default face.
    if (n > 0) {
        int got = MultiByteToWideChar(CP_ACP, 0, lplf->lfFaceName, int(n), lf.lfFaceName, LF_FACESIZE - 1);
        lf.lfFaceName[got > 0 ? got : 0] = 0;
    }
    return create_font(lf);
}

BOOL DeleteObject(HGDIOBJ ho) {
    std::shared_ptr<Object> removed;
    switch (table().remove(ho, removed)) {
        case HandleTable::RemoveResult::Removed:
        case HandleTable::RemoveResult::Stock:
        case HandleTable::RemoveResult::Pending:
            return TRUE;
        case HandleTable::RemoveResult::Unknown:
            break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetObjectType(HGDIOBJ h) {
    switch (table().kind_of(h)) {
        case Kind::Pen:
            return OBJ_PEN;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Font:
            return OBJ_FONT;
        case Kind::Bitmap:
            return OBJ_BITMAP;
        case Kind::DC:
            return OBJ_MEMDC;
        default:
            return 0;
    }
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    std::shared_ptr<Bitmap> bm = table().find<Bitmap>(h, Kind::Bitmap);
    if (!bm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (pv == nullptr) return int(sizeof(BITMAP));
    if (c < int(sizeof(BITMAP))) return 0;
    // A DIB section is 32 bits a pixel; the stock bitmap of a fresh DC is 1 x 1 monochrome.
    const bool dib = bm->bits != nullptr;
    BITMAP out{};
    out.bmWidth = bm->width;
    out.bmHeight = bm->height;
    out.bmPlanes = 1;
    out.bmBitsPixel = dib ? 32 : 1;
    out.bmWidthBytes = dib ? int(bm->stride * 4) : ((bm->width + 15) / 16) * 2;
    out.bmBits = dib ? bm->bits : nullptr;
    memcpy(pv, &out, sizeof(out));
    return int(sizeof(BITMAP));
}

int GetObjectA(HGDIOBJ h, int c, LPVOID pv) {
    return GetObjectW(h, c, pv);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD) {
    if (ppvBits) *ppvBits = nullptr;
    if (!pbmi || hSection || (usage != DIB_RGB_COLORS && usage != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    std::shared_ptr<Bitmap> bm = new_bitmap(h.biWidth, height, true);
    if (!bm) return nullptr;
    bm->bottom_up = h.biHeight > 0;
    if (ppvBits) *ppvBits = bm->bits;
    return reinterpret_cast<HBITMAP>(table().insert(std::move(bm)));
}

HBITMAP HostCreateBitmapOnMemory(void* pvBits, int nWidth, int nHeight, int nStride) {
    // Rows are whole pixels apart and the pixels are aligned, so every row is a uint32_t array.
    if (!pvBits || reinterpret_cast<uintptr_t>(pvBits) % alignof(uint32_t) != 0 || nWidth <= 0 ||
        nHeight <= 0 || nStride % 4 != 0 || int64_t(nStride) < int64_t(nWidth) * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Bitmap> bm = new_bitmap(nWidth, nHeight, false);
    if (!bm) return nullptr;
    bm->bits = static_cast<uint32_t*>(pvBits);
    bm->stride = ptrdiff_t(nStride / 4);
    return reinterpret_cast<HBITMAP>(table().insert(std::move(bm)));
}

}  // extern "C"
