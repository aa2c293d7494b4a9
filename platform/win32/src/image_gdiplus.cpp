// The image class on Windows: GDI+ (its flat API) decodes, GDI draws. Decoded pictures and
// refused files are kept by the same rules as on Linux (image_cache), trusted while the system
// sends no change notice about them (image_watch_dirchanges) and checked against the file's
// identity otherwise.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gdiplus_session.h"
#include "image_cache.h"
#include "image_header.h"
#include "image_picture.h"
#include "win32/dib.h"

using namespace Gdiplus::DllExports;

namespace {

struct HandleCloser {
    HANDLE h;
    ~HandleCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

int64_t unix_ns(int64_t filetime) {
    return (filetime - 116444736000000000LL) * 100;  // 100 ns steps from 1601
}

// The volume, the file's number, its size, its last write and its last change.
bool identity_of(HANDLE h, w32::FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(h, &info) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    id.mtime_ns = unix_ns(
        int64_t(uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime));
    id.ctime_ns = unix_ns(basic.ChangeTime.QuadPart);
    return true;
}

// The file's bytes, read whole: GDI+ then decodes from memory and never holds the file open, so a
// file changed on disk shows on the next load. `known` once the version read could be told.
HRESULT read_file(LPCSTR ansi, std::vector<BYTE>& data, w32::FileIdentity& id, bool& known) {
    std::wstring path;
    if (!w32::wide_path(ansi, path)) return E_INVALIDARG;
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    known = identity_of(file.h, id);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart <= 0 || size.QuadPart > w32::kIconMaxFileBytes)
        return E_FAIL;
    data.resize(size_t(size.QuadPart));
    DWORD got = 0;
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

bool w32::wide_path(const char* ansi, std::wstring& path) {
    const int wn = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, nullptr, 0);
    if (wn <= 1) return false;
    path.assign(size_t(wn), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, path.data(), wn) != wn) return false;
    path.pop_back();  // the terminator, which the string keeps apart
    return true;
}

bool w32::file_identity(const std::string& native_path, FileIdentity& id) {
    std::wstring path;
    if (!wide_path(native_path.c_str(), path)) return false;
    // No access asked: the attributes alone, and a file open for writing elsewhere is still read.
    HandleCloser file{CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return file.h != INVALID_HANDLE_VALUE && identity_of(file.h, id);
}

CImage::~CImage() {
    Destroy();
}

HRESULT CImage::Load(LPCSTR pszFileName) {
    Destroy();
    return LoadPicture(pszFileName);
}

namespace {

HRESULT decode_file(LPCSTR pszFileName, w32::Picture& out, w32::FileIdentity& id, bool& known) {
    std::vector<BYTE> data;
    if (HRESULT hr = read_file(pszFileName, data, id, known); FAILED(hr)) return hr;
    // The same header checks as on Linux, before GDI+ sees a byte.
    const w32::PictureHeader header = w32::probe_picture(data.data(), data.size());
    if (!header.accepted) return E_FAIL;
    const size_t bytes = header.decode_bytes + (header.gif_trailer ? 1 : 0);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!mem) return E_OUTOFMEMORY;
    if (auto* p = static_cast<BYTE*>(GlobalLock(mem))) {
        memcpy(p, data.data(), header.decode_bytes);
        if (header.gif_trailer) p[header.decode_bytes] = 0x3B;
        GlobalUnlock(mem);
    }
    StreamRelease stream{nullptr};
    if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream.p))) {
        GlobalFree(mem);
        return E_OUTOFMEMORY;
    }
    BitmapRelease picture;
    if (GdipCreateBitmapFromStream(stream.p, &picture.p) != Gdiplus::Ok || !picture.p) return E_FAIL;
    UINT w = 0, h = 0;
    Gdiplus::PixelFormat format = 0;
    if (GdipGetImageWidth(picture.p, &w) != Gdiplus::Ok || GdipGetImageHeight(picture.p, &h) != Gdiplus::Ok ||
        GdipGetImagePixelFormat(picture.p, &format) != Gdiplus::Ok)
        return E_FAIL;
    if (w == 0 || h == 0 || w > UINT(w32::kIconMaxSide) || h > UINT(w32::kIconMaxSide) ||
        int64_t(w) * h > w32::kIconMaxPixels)
        return E_FAIL;
    const bool alpha = (format & PixelFormatAlpha) != 0 || (format & PixelFormatPAlpha) != 0;

    auto pic = std::make_shared<CImagePicture>();
    void* bits = nullptr;
    pic->bitmap = HostCreateTopDownDib(nullptr, int(w), int(h), &bits);
    pic->dc = pic->bitmap ? CreateCompatibleDC(nullptr) : nullptr;
    if (!pic->bitmap || !pic->dc || !SelectObject(pic->dc, pic->bitmap)) return E_OUTOFMEMORY;
    pic->width = int(w);
    pic->height = int(h);
    pic->alpha = alpha;
    // GDI+ writes the pixels straight into the section: BGRA with straight (not premultiplied)
    // alpha for pictures with alpha, as loaded, and a top byte of 0 for the others.
    Gdiplus::BitmapData locked{};
    locked.Width = w;
    locked.Height = h;
    locked.Stride = INT(w * 4);
    locked.PixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    locked.Scan0 = bits;
    const Gdiplus::GpRect all(0, 0, INT(w), INT(h));
    const bool read =
        GdipBitmapLockBits(picture.p, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                           locked.PixelFormat, &locked) == Gdiplus::Ok;
    if (read) GdipBitmapUnlockBits(picture.p, &locked);
    if (!read) return E_FAIL;
    if (!alpha) {
        auto* px = static_cast<uint32_t*>(bits);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) px[i] &= 0x00FFFFFFu;
    }
    out = std::move(pic);
    return S_OK;
}

}  // namespace

// A file refused or failed is kept as well as a picture decoded, as on Linux.
HRESULT CImage::LoadPicture(LPCSTR pszFileName) {
    if (!pszFileName) return E_INVALIDARG;
    if (!w32::gdiplus_ready()) return E_FAIL;
    try {
        w32::PictureCache& cache = w32::picture_cache();
        w32::PictureCache::Found found = cache.find(pszFileName);
        HRESULT hr = S_OK;
        if (w32::PictureCache::answers(found, m_pPicture, hr)) return hr;
        w32::Picture picture;
        w32::FileIdentity id;
        bool known = false;
        hr = decode_file(pszFileName, picture, id, known);
        cache.keep_decoded(pszFileName, pszFileName, id, known, picture, hr);
        if (FAILED(hr)) return hr;
        m_pPicture = std::move(picture);
        return S_OK;
    } catch (const std::bad_alloc&) {
        Destroy();
        return E_OUTOFMEMORY;
    }
}

void CImage::Destroy() {
    m_pPicture.reset();
}
