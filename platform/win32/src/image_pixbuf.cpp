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
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi_internal.h"
#include "image_picture.h"
#include "win32/blit.h"
#include "win32/codepage.h"
#include "win32/dc.h"
#include "win32/dib.h"
#include "win32/image.h"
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

// What tells one version of a file from another: a rewrite changes the size or a time, a
// replacement the inode. The change time is kept too, so that a file made unreadable is seen.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the whole file and says which version was read; the decoder then never touches the file
// system itself.
HRESULT read_file(const std::string& path, std::vector<unsigned char>& data, FileIdentity& id) {
    FdCloser f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return E_FAIL;
    if (st.st_size <= 0 || st.st_size > kMaxFileBytes) return E_FAIL;
    id = identity_of(st);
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

// The decoder for a file, told by its first bytes; the loader's own guess from the content
// costs nearly half a small icon's load. Unknown starts are left to the guess.
const char* format_of(const std::vector<unsigned char>& d) {
    auto starts = [&d](const char* magic, size_t n) {
        return d.size() >= n && std::memcmp(d.data(), magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "png";
    if (starts("\xff\xd8\xff", 3)) return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "gif";
    if (starts("BM", 2)) return "bmp";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tiff";
    if (starts("\0\0\1\0", 4)) return "ico";
    return nullptr;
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
    GdkPixbufLoader* loader = nullptr;
    if (const char* format = format_of(data)) loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
    if (!loader) loader = gdk_pixbuf_loader_new();
    LoaderGuard guard{loader};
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

namespace {

using Picture = std::shared_ptr<const CImagePicture>;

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

// The decoded pictures of recent loads, by the path as given. An entry is used only while one
// stat of the file still shows the version it was decoded from; least recently used out first,
// within a count and a pixel budget.
class PictureCache {
public:
    static constexpr size_t kMaxEntries = 64;
    static constexpr int64_t kMaxPixels = int64_t(8) << 20;  // 32 MiB of 32-bit pixels

    struct Entry {
        std::string ansi_path, utf8_path;
        FileIdentity id;
        Picture picture;
    };

    // The picture for `ansi_path` if the file is still the version cached; fills `utf8_path`
    // from the entry when there is one, so that a hit converts nothing.
    Picture find(const std::string& ansi_path, std::string& utf8_path, bool& stat_failed) {
        std::string cached_utf8;
        FileIdentity cached_id;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_index.find(ansi_path);
            if (it == m_index.end()) return nullptr;
            cached_utf8 = it->second->utf8_path;
            cached_id = it->second->id;
        }
        utf8_path = cached_utf8;
        struct stat st {};
        // The one stat of a load that hits: outside the lock, so loads of other files go on.
        if (::stat(utf8_path.c_str(), &st) != 0) {
            stat_failed = true;
            return nullptr;
        }
        if (!(identity_of(st) == cached_id)) return nullptr;
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(ansi_path);
        if (it == m_index.end() || !(it->second->id == cached_id)) return nullptr;
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->picture;
    }

    void insert(const std::string& ansi_path, const std::string& utf8_path, const FileIdentity& id,
                const Picture& picture) {
        const int64_t pixels = int64_t(picture->width) * picture->height;
        if (pixels > kMaxPixels) return;
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(ansi_path); it != m_index.end()) drop(it->second);
        m_lru.push_front(Entry{ansi_path, utf8_path, id, picture});
        m_index[ansi_path] = m_lru.begin();
        m_pixels += pixels;
        while (m_lru.size() > kMaxEntries || m_pixels > kMaxPixels) drop(std::prev(m_lru.end()));
    }

    void erase(const std::string& ansi_path) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(ansi_path); it != m_index.end()) drop(it->second);
    }

private:
    void drop(std::list<Entry>::iterator e) {
        m_pixels -= int64_t(e->picture->width) * e->picture->height;
        m_index.erase(e->ansi_path);
        m_lru.erase(e);
    }

    std::mutex m_mutex;
    std::list<Entry> m_lru;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    int64_t m_pixels = 0;
};

PictureCache& picture_cache() {
    static PictureCache* cache = new PictureCache;  // never destroyed: images may outlive statics
    return *cache;
}

// A file written within the last moments may be written again within the file system's time
// granularity without its size or times changing; such a version is not cached.
bool settled(const FileIdentity& id) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return id.mtime.tv_sec < now.tv_sec - 1;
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

HRESULT CImage::LoadPicture(LPCSTR pszFileName) {
    try {
        const std::string ansi(pszFileName);
        std::string path;
        bool stat_failed = false;
        if (Picture hit = picture_cache().find(ansi, path, stat_failed)) {
            m_pPicture = std::move(hit);
            return S_OK;
        }
        if (stat_failed) {
            picture_cache().erase(ansi);
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        if (path.empty() && !path_to_utf8(pszFileName, path)) return E_INVALIDARG;
        std::vector<unsigned char> data;
        FileIdentity id;
        if (HRESULT hr = read_file(path, data, id); FAILED(hr)) {
            picture_cache().erase(ansi);
            return hr;
        }
        GdkPixbuf* pixbuf = decode(data);
        if (!pixbuf) {
            picture_cache().erase(ansi);
            return E_FAIL;
        }
        Picture picture;
        const HRESULT hr = make_picture(pixbuf, picture);
        g_object_unref(pixbuf);
        if (FAILED(hr)) return hr;
        if (settled(id))
            picture_cache().insert(ansi, path, id, picture);
        else
            picture_cache().erase(ansi);
        m_pPicture = std::move(picture);
        return S_OK;
    } catch (const std::bad_alloc&) {
        Destroy();
        return E_OUTOFMEMORY;
    }
}

void CImage::Destroy() {
    if (m_pPicture) w32::count_created(GdiCreateKind::Picture, -1);
    m_pPicture.reset();
}
