// PNG output of 32-bit surfaces, through libpng.
#include "win32/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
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

// libpng's own handlers print to standard error; a failed write is reported by the result alone,
// so a tool says it once in its own words.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// Where the picture goes: an existing regular file (through any links) or a new one is written as
// a new file beside it and renamed into place, so a failed write leaves what was there and removes
// only what it made. Anything else that exists (a device, a pipe) is written into as it is and
// never removed.
struct Target {
    std::string final_path;  // the regular file renamed onto; empty for a write in place
    std::string temp_path;
    mode_t mode = 0666;
};

bool open_target(const char* path, Target& t, FILE*& file) {
    struct stat st {};
    const bool exists = ::stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        file = std::fopen(path, "wb");
        return file != nullptr;
    }
    if (exists) {
        t.mode = st.st_mode & 07777;
        // The file a link names is replaced, not the link.
        char* real = ::realpath(path, nullptr);
        if (!real) return false;
        t.final_path = real;
        std::free(real);
    } else {
        t.final_path = path;
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.temp_path = t.final_path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(t.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            t.temp_path.clear();
            return false;
        }
        // An existing picture keeps its permissions; a new one gets the umask's, as with fopen.
        if (t.mode != 0666) (void)::fchmod(fd, t.mode);
        file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            break;
        }
        return true;
    }
    if (!t.temp_path.empty()) ::unlink(t.temp_path.c_str());
    t.temp_path.clear();
    return false;
}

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
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!w.png) return FALSE;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return FALSE;
    // The path goes to the file system as it is: tools pass native paths.
    Target target;
    if (!open_target(path, target, w.file)) return FALSE;
    const bool ok = encode(w, s.width, s.height, rows);
    const bool closed = std::fclose(w.file) == 0;
    w.file = nullptr;
    if (target.temp_path.empty()) return ok && closed;
    if (!ok || !closed || ::rename(target.temp_path.c_str(), target.final_path.c_str()) != 0) {
        ::unlink(target.temp_path.c_str());  // no half-written picture is left behind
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
