// PNG output of 32-bit surfaces, through libpng.
#include "win32/png.h"

#include <png.h>

#include <cstdio>
#include <new>
#include <vector>

#include "gdi_internal.h"

using namespace w32;

namespace {

// Frames are written by the hundred in a replay: a fast zlib level with the "up" filter writes a
// frame several times faster than libpng's defaults, for files about a fifth larger.
constexpr int kZlibLevel = 2;

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    ~PngWrite() {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng reports errors by longjmp; nothing with a destructor lives between the setjmp and the
// calls that may jump, and the rows were converted before.
bool encode(PngWrite& w, int width, int height, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, kZlibLevel);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(w.png, w.info);
    png_write_image(w.png, rows.data());
    png_write_end(w.png, nullptr);
    return true;
}

BOOL write_png(const Bitmap& bm, LPCSTR path) {
    const SurfaceView s = view_of(bm);
    if (s.empty() || !path || !*path) return FALSE;
    std::vector<uint8_t> rgb;
    std::vector<png_bytep> rows;
    try {
        rgb.resize(size_t(s.width) * size_t(s.height) * 3);
        rows.resize(size_t(s.height));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    uint8_t* out = rgb.data();
    for (int y = 0; y < s.height; ++y) {
        rows[size_t(y)] = out;
        const uint32_t* row = s.row(y);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t p = row[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
        }
    }
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return FALSE;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return FALSE;
    // The path goes to the file system as it is: tools pass native paths.
    w.file = std::fopen(path, "wb");
    if (!w.file) return FALSE;
    const bool ok = encode(w, s.width, s.height, rows);
    const bool closed = std::fclose(w.file) == 0;
    w.file = nullptr;
    if (!ok || !closed) {
        std::remove(path);  // no half-written picture is left behind
        return FALSE;
    }
    return TRUE;
}

}  // namespace

extern "C" {

BOOL HostWriteBitmapPng(HBITMAP hbm, LPCSTR pszPath) {
    std::shared_ptr<Bitmap> bm = table().find<Bitmap>(hbm, Kind::Bitmap);
    if (!bm) return FALSE;
    // The pixels may be drawn on while they are written; a DC that holds the bitmap is not
    // known here, so the caller is expected not to draw at the same time, as with GDI.
    return write_png(*bm, pszPath);
}

BOOL HostWriteDCPng(HDC hdc, LPCSTR pszPath) {
    DcLock dc(hdc);
    if (!dc || !dc->bitmap) return FALSE;
    return write_png(*dc->bitmap, pszPath);
}

}  // extern "C"
