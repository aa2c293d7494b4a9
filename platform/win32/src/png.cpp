// PNG output of 32-bit surfaces, through libpng's simplified writer.
#include "win32/png.h"

#include <png.h>

#include <new>
#include <vector>

#include "gdi_internal.h"

using namespace w32;

namespace {

BOOL write_png(const Bitmap& bm, LPCSTR path) {
    const SurfaceView s = view_of(bm);
    if (s.empty() || !path || !*path) return FALSE;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(s.width) * size_t(s.height) * 3);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    uint8_t* out = rgb.data();
    for (int y = 0; y < s.height; ++y) {
        const uint32_t* row = s.row(y);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t p = row[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(s.width);
    image.height = png_uint_32(s.height);
    image.format = PNG_FORMAT_RGB;
    // The path goes to the file system as it is: tools pass native paths.
    const int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? TRUE : FALSE;
}

}  // namespace

extern "C" {

BOOL WriteBitmapPng(HBITMAP hbm, LPCSTR pszPath) {
    std::shared_ptr<Bitmap> bm = table().find<Bitmap>(hbm, Kind::Bitmap);
    if (!bm) return FALSE;
    // The pixels may be drawn on while they are written; a DC that holds the bitmap is not
    // known here, so the caller is expected not to draw at the same time, as with GDI.
    return write_png(*bm, pszPath);
}

BOOL WriteDCPng(HDC hdc, LPCSTR pszPath) {
    DcLock dc(hdc);
    if (!dc || !dc->bitmap) return FALSE;
    return write_png(*dc->bitmap, pszPath);
}

}  // extern "C"
