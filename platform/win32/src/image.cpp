// The image class, decoding with gdk-pixbuf.
//
// gdk-pixbuf reads what GDI+ reads (BMP, GIF, JPEG, PNG, TIFF, ICO) through one maintained
// interface and is already a dependency of the desktop stack; libpng, libjpeg-turbo and
// giflib together would cover less with three error models.
#include "win32/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "win32/blit.h"
#include "win32/codepage.h"
#include "win32/dc.h"
#include "win32/objects.h"

namespace {

// Pictures are icons; anything beyond this is refused before it is decoded.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
constexpr long kMaxFileBytes = 256L << 20;

// A path in the ANSI code page, as UTF-8 for the file system.
bool path_to_utf8(LPCSTR ansi, std::string& out) {
    const int len = int(std::char_traits<char>::length(ansi));
    if (len == 0) return false;
    const int wn = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, len, nullptr, 0);
    if (wn <= 0) return false;
    std::u16string wide(size_t(wn), u'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, len, wide.data(), wn) != wn) return false;
    const int un = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
    if (un <= 0) return false;
    out.assign(size_t(un), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data(), un, nullptr, nullptr) == un;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads the whole file; the decoder then never touches the file system itself.
HRESULT read_file(const std::string& path, std::vector<unsigned char>& data) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return E_FAIL;
    const long size = std::ftell(f.get());
    if (size <= 0 || size > kMaxFileBytes) return E_FAIL;
    std::rewind(f.get());
    data.resize(size_t(size));
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size()) return E_FAIL;
    return S_OK;
}

struct LoaderGuard {
    GdkPixbufLoader* loader;
    bool closed = false;
    ~LoaderGuard() {
        if (!closed) gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
    }
};

struct Progress {
    bool too_big = false;
    std::vector<bool> rows;  // rows the decoder has delivered
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels) {
        static_cast<Progress*>(data)->too_big = true;
        // A zero size makes the loader stop here, before it allocates or decodes the picture;
        // any other size is only a wish that some loaders ignore.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

void on_area_prepared(GdkPixbufLoader* loader, gpointer data) {
    if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader))
        static_cast<Progress*>(data)->rows.assign(size_t(std::max(0, gdk_pixbuf_get_height(pb))), false);
}

void on_area_updated(GdkPixbufLoader*, gint, gint y, gint, gint h, gpointer data) {
    std::vector<bool>& rows = static_cast<Progress*>(data)->rows;
    for (gint r = std::max(0, y); r < y + h && size_t(r) < rows.size(); ++r) rows[size_t(r)] = true;
}

// Whether JPEG data runs to its end-of-image marker. libjpeg takes a cut-off stream as a
// warning and pads the picture with grey, so the loader cannot tell; the marker walk can,
// since entropy-coded data never holds a marker other than restarts.
bool jpeg_complete(const std::vector<unsigned char>& d) {
    const size_t n = d.size();
    size_t i = 2;  // after the start-of-image marker
    while (i + 1 < n) {
        if (d[i] != 0xFF) return false;
        const unsigned char marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9) return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        if (i + 3 >= n) return false;
        const size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
        if (len < 2 || i + 2 + len > n) return false;
        i += 2 + len;
        if (marker == 0xDA) {  // scan data up to the next marker
            while (i + 1 < n &&
                   !(d[i] == 0xFF && d[i + 1] != 0x00 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7)))
                ++i;
        }
    }
    return false;
}

// Some loaders close without an error on a cut-off file and hand out a partly blank
// picture: BMP and ICO deliver only the rows they had, JPEG pads them. A picture is complete
// when every row was delivered and, for JPEG, the stream reached its end. GIF is left to its
// loader, which checks itself, because a first frame may rightly cover part of the canvas.
bool complete(GdkPixbufLoader* loader, const Progress& progress, const std::vector<unsigned char>& data) {
    std::string format;
    if (GdkPixbufFormat* f = gdk_pixbuf_loader_get_format(loader)) {
        gchar* name = gdk_pixbuf_format_get_name(f);
        if (name) format = name;
        g_free(name);
    }
    if (format == "gif") return true;
    if (format == "jpeg" && !jpeg_complete(data)) return false;
    return !progress.rows.empty() &&
           std::all_of(progress.rows.begin(), progress.rows.end(), [](bool r) { return r; });
}

// Decodes a complete picture; a truncated or unknown one gives null, without a message on
// stderr (errors come back as GError, which is dropped).
GdkPixbuf* decode(const std::vector<unsigned char>& data) {
    LoaderGuard guard{gdk_pixbuf_loader_new()};
    Progress progress;
    g_signal_connect(guard.loader, "size-prepared", G_CALLBACK(on_size_prepared), &progress);
    g_signal_connect(guard.loader, "area-prepared", G_CALLBACK(on_area_prepared), &progress);
    g_signal_connect(guard.loader, "area-updated", G_CALLBACK(on_area_updated), &progress);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(guard.loader, data.data(), data.size(), &error);
    if (error) g_clear_error(&error);
    guard.closed = true;
    // The loader reports a cut-off file when it is closed.
    ok = gdk_pixbuf_loader_close(guard.loader, ok ? &error : nullptr) && ok;
    if (error) {
        g_clear_error(&error);
        ok = false;
    }
    if (!ok || progress.too_big || !complete(guard.loader, progress, data)) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(guard.loader);
    if (pixbuf) g_object_ref(pixbuf);
    return pixbuf;
}

}  // namespace

CImage::~CImage() {
    Destroy();
}

HRESULT CImage::Load(LPCSTR pszFileName) {
    Destroy();
    if (!pszFileName) return E_INVALIDARG;
    try {
        std::string path;
        if (!path_to_utf8(pszFileName, path)) return E_INVALIDARG;
        std::vector<unsigned char> data;
        if (HRESULT hr = read_file(path, data); FAILED(hr)) return hr;
        GdkPixbuf* pixbuf = decode(data);
        if (!pixbuf) return E_FAIL;
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
            gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3) || w <= 0 || h <= 0) {
            g_object_unref(pixbuf);
            return E_FAIL;
        }
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = bm ? CreateCompatibleDC(nullptr) : nullptr;
        if (!bm || !dc || !SelectObject(dc, bm)) {
            if (dc) DeleteDC(dc);
            if (bm) DeleteObject(bm);
            g_object_unref(pixbuf);
            return E_OUTOFMEMORY;
        }
        // BGRA as loaded: alpha pictures keep their straight colours (AlphaBlend is given them
        // unpremultiplied, as the image class hands them over); others get a top byte of 0.
        const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        auto* dst = static_cast<uint32_t*>(bits);
        for (int y = 0; y < h; ++y) {
            const guchar* p = src + ptrdiff_t(y) * stride;
            for (int x = 0; x < w; ++x, p += channels) {
                const uint32_t a = alpha ? p[3] : 0;
                dst[ptrdiff_t(y) * w + x] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
        }
        g_object_unref(pixbuf);
        m_hBitmap = bm;
        m_hDC = dc;
        m_pBits = bits;
        m_nWidth = w;
        m_nHeight = h;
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
    return IsNull() ? 0 : (m_bAlpha ? 32 : 24);
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest) const {
    if (IsNull()) return FALSE;
    if (m_bAlpha) {
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return AlphaBlend(hDestDC, xDest, yDest, m_nWidth, m_nHeight, m_hDC, 0, 0, m_nWidth, m_nHeight, bf);
    }
    return StretchBlt(hDestDC, xDest, yDest, m_nWidth, m_nHeight, m_hDC, 0, 0, m_nWidth, m_nHeight, SRCCOPY);
}

void CImage::Destroy() {
    if (m_hDC) DeleteDC(m_hDC);  // gives the bitmap back, so that it can be deleted
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nWidth = m_nHeight = 0;
    m_bAlpha = false;
}
