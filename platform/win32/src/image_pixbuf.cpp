// The image class, decoding with gdk-pixbuf.
//
// gdk-pixbuf reads what GDI+ reads (BMP, GIF, JPEG, PNG, TIFF, ICO) through one maintained
// interface and is already a dependency of the desktop stack; libpng, libjpeg-turbo and
// giflib together would cover less with three error models.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "image_cache.h"
#include "image_header.h"
#include "image_picture.h"
#include "win32/blit.h"
#include "win32/codepage.h"
#include "win32/dc.h"
#include "win32/dib.h"
#include "win32/image.h"
#include "win32/objects.h"

namespace {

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

w32::FileIdentity identity_of(const struct stat& st) {
    w32::FileIdentity id;
    id.volume = uint64_t(st.st_dev);
    id.file = uint64_t(st.st_ino);
    id.size = uint64_t(st.st_size);
    id.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctime_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the whole file and says which version was read (`known` once it could be told, so that
// a refusal can be remembered by it); the decoder then never touches the file system itself.
HRESULT read_file(const std::string& path, std::vector<unsigned char>& data, w32::FileIdentity& id,
                  bool& known) {
    FdCloser f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return E_FAIL;
    id = identity_of(st);
    known = true;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > w32::kIconMaxFileBytes) return E_FAIL;
    data.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return E_FAIL;
        got += size_t(n);
    }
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
    // The header was read before, so this is a second line: a loader that finds another size
    // inside the file than its header gave.
    if (width <= 0 || height <= 0 || width > w32::kIconMaxSide || height > w32::kIconMaxSide ||
        int64_t(width) * height > w32::kIconMaxPixels) {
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

// Some loaders close without an error on a cut-off file and hand out a partly blank
// picture: BMP and ICO deliver only the rows they had, JPEG pads them. A picture is complete
// when every row was delivered and, for JPEG, the stream reached its end (libjpeg takes a
// cut-off stream as a warning). GIF is left to its loader, which checks itself, because a first
// frame may rightly cover part of the canvas.
bool complete(const w32::PictureHeader& header, const Progress& progress) {
    if (header.format == w32::PictureFormat::Gif) return true;
    if (!header.complete) return false;
    return !progress.rows.empty() &&
           std::all_of(progress.rows.begin(), progress.rows.end(), [](bool r) { return r; });
}

// Decodes a complete picture whose header was accepted, with the loader of its format (the
// loader's own guess from the content costs nearly half a small icon's load); a truncated one
// gives null, without a message on stderr (errors come back as GError, which is dropped).
GdkPixbuf* decode(const std::vector<unsigned char>& data, const w32::PictureHeader& header) {
    GdkPixbufLoader* loader =
        gdk_pixbuf_loader_new_with_type(w32::picture_format_name(header.format), nullptr);
    if (!loader) return nullptr;
    LoaderGuard guard{loader};
    Progress progress;
    g_signal_connect(guard.loader, "size-prepared", G_CALLBACK(on_size_prepared), &progress);
    g_signal_connect(guard.loader, "area-prepared", G_CALLBACK(on_area_prepared), &progress);
    g_signal_connect(guard.loader, "area-updated", G_CALLBACK(on_area_updated), &progress);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(guard.loader, data.data(), header.decode_bytes, &error);
    if (error) g_clear_error(&error);
    static const guchar kGifTrailer = 0x3B;
    if (ok && header.gif_trailer) ok = gdk_pixbuf_loader_write(guard.loader, &kGifTrailer, 1, &error);
    if (error) g_clear_error(&error);
    guard.closed = true;
    // The loader reports a cut-off file when it is closed.
    ok = gdk_pixbuf_loader_close(guard.loader, ok ? &error : nullptr) && ok;
    if (error) {
        g_clear_error(&error);
        ok = false;
    }
    if (!ok || progress.too_big || !complete(header, progress)) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(guard.loader);
    if (pixbuf) g_object_ref(pixbuf);
    return pixbuf;
}

}  // namespace

namespace {

using w32::Picture;

// BGRA as loaded: alpha pictures keep their straight colours (AlphaBlend is given them
// unpremultiplied, as the image class hands them over); others get a top byte of 0.
HRESULT make_picture(GdkPixbuf* pixbuf, Picture& out) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3) || w <= 0 || h <= 0)
        return E_FAIL;
    auto pic = std::make_shared<CImagePicture>();
    void* bits = nullptr;
    pic->bitmap = HostCreateTopDownDib(nullptr, w, h, &bits);
    pic->dc = pic->bitmap ? CreateCompatibleDC(nullptr) : nullptr;
    if (!pic->bitmap || !pic->dc || !SelectObject(pic->dc, pic->bitmap)) return E_OUTOFMEMORY;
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
    pic->width = w;
    pic->height = h;
    pic->alpha = alpha;
    out = std::move(pic);
    return S_OK;
}

// Decodes the file, or tells why it is refused: a size over the icon limit is refused from the
// header, before anything is inflated.
HRESULT decode_file(const std::string& path, Picture& picture, w32::FileIdentity& id, bool& known) {
    std::vector<unsigned char> data;
    if (HRESULT hr = read_file(path, data, id, known); FAILED(hr)) return hr;
    const w32::PictureHeader header = w32::probe_picture(data.data(), data.size());
    if (!header.accepted) return E_FAIL;
    GdkPixbuf* pixbuf = decode(data, header);
    if (!pixbuf) return E_FAIL;
    const HRESULT hr = make_picture(pixbuf, picture);
    g_object_unref(pixbuf);
    return hr;
}

}  // namespace

CImage::~CImage() {
    Destroy();
}

HRESULT CImage::Load(LPCSTR pszFileName) {
    Destroy();
    if (!pszFileName) return E_INVALIDARG;
    // An injected failure stands for decoding running out of memory, cached picture or not.
    if (w32::take_injected_failure(GdiCreateKind::Picture)) return E_OUTOFMEMORY;
    const HRESULT hr = LoadPicture(pszFileName);
    if (m_pPicture) w32::count_created(GdiCreateKind::Picture, +1);
    return hr;
}

bool w32::file_identity(const std::string& native_path, FileIdentity& id) {
    struct stat st {};
    if (::stat(native_path.c_str(), &st) != 0) return false;
    id = identity_of(st);
    return true;
}

// A file refused or failed is kept as well as a picture decoded, so that a hostile icon costs
// one identity read per load until it changes, as a good one does.
HRESULT CImage::LoadPicture(LPCSTR pszFileName) {
    try {
        w32::PictureCache& cache = w32::picture_cache();
        w32::PictureCache::Found found = cache.find(pszFileName);
        HRESULT hr = S_OK;
        if (w32::PictureCache::answers(found, m_pPicture, hr)) return hr;
        std::string path = std::move(found.native_path);
        if (path.empty() && !path_to_utf8(pszFileName, path)) return E_INVALIDARG;
        Picture picture;
        w32::FileIdentity id;
        bool known = false;
        hr = decode_file(path, picture, id, known);
        cache.keep_decoded(pszFileName, path, id, known, picture, hr);
        if (FAILED(hr)) return hr;
        m_pPicture = std::move(picture);
        return S_OK;
    } catch (const std::bad_alloc&) {
        Destroy();
        return E_OUTOFMEMORY;
    }
}

BOOL HostGetPictureSize(LPCSTR pszFileName, int* pnWidth, int* pnHeight) {
    try {
        std::string path;
        if (!pszFileName || !pnWidth || !pnHeight || !path_to_utf8(pszFileName, path)) return FALSE;
        FdCloser f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (f.fd < 0) return FALSE;
        // Headers lie near the start; a JPEG's frame header may follow large metadata segments.
        std::vector<unsigned char> data(size_t(1) << 20);
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        const w32::PictureHeader header = w32::probe_picture(data.data(), got);
        if (header.width <= 0 || header.height <= 0) return FALSE;
        *pnWidth = header.width;
        *pnHeight = header.height;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

void CImage::Destroy() {
    if (m_pPicture) w32::count_created(GdiCreateKind::Picture, -1);
    m_pPicture.reset();
}
