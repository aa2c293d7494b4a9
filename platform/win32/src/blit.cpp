// Block transfers: StretchBlt / BitBlt with SRCCOPY and AlphaBlend with source-over.
#include "win32/blit.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "gdi_internal.h"
#include "win32/codepage.h"

using namespace w32;

namespace {

// Both DCs of a blit, locked together (once when they are the same DC).
class DcPair {
public:
    DcPair(HDC dst, HDC src) {
        auto d = table().find<DeviceContext>(dst, Kind::DC);
        auto s = table().find<DeviceContext>(src, Kind::DC);
        if (!d) return;
        if (!s || s == d) {
            m_one = std::unique_lock(d->mutex);
        } else {
            m_one = std::unique_lock(d->mutex, std::defer_lock);
            m_two = std::unique_lock(s->mutex, std::defer_lock);
            std::lock(m_one, m_two);
        }
        if (!d->alive) return;
        m_dst = std::move(d);
        if (s && s->alive) m_src = std::move(s);
    }
    DeviceContext* dst() const { return m_dst.get(); }
    DeviceContext* src() const { return m_src.get(); }

private:
    std::shared_ptr<DeviceContext> m_dst, m_src;
    std::unique_lock<std::mutex> m_one, m_two;
};

// One axis of a blit rectangle: pixels [start, start + len). A negative extent covers the
// pixels up to and including the origin and mirrors.
struct Axis {
    int64_t start = 0;
    int64_t len = 0;
    bool mirror = false;
};

Axis axis(int64_t origin, int64_t extent) {
    if (extent >= 0) return Axis{origin, extent, false};
    return Axis{origin + extent + 1, -extent, true};
}

// Source index for destination index i: the pixel whose centre is nearest.
int64_t sample(int64_t i, const Axis& d, const Axis& s) {
    int64_t j = int64_t((__int128(2) * i + 1) * s.len / (__int128(2) * d.len));
    if (d.mirror != s.mirror) j = s.len - 1 - j;
    return s.start + j;
}

unsigned mul255(unsigned a, unsigned b) {
    return (a * b + 127) / 255;
}

template <class Op>
void transfer(const SurfaceView& dst, const Axis& dx, const Axis& dy, const SurfaceView& src, const Axis& sx,
              const Axis& sy, Op op) {
    if (dst.empty() || src.empty() || dx.len == 0 || dy.len == 0 || sx.len == 0 || sy.len == 0) return;
    const int64_t y0 = std::max<int64_t>(dy.start, 0), y1 = std::min<int64_t>(dy.start + dy.len, dst.height);
    const int64_t x0 = std::max<int64_t>(dx.start, 0), x1 = std::min<int64_t>(dx.start + dx.len, dst.width);
    if (y0 >= y1 || x0 >= x1) return;
    std::vector<int64_t> cols(size_t(x1 - x0));
    for (int64_t x = x0; x < x1; ++x) cols[size_t(x - x0)] = sample(x - dx.start, dx, sx);
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t sy_row = sample(y - dy.start, dy, sy);
        if (sy_row < 0 || sy_row >= src.height) continue;
        const uint32_t* srow = src.row(int(sy_row));
        uint32_t* drow = dst.row(int(y));
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t sxx = cols[size_t(x - x0)];
            // Source pixels off the source surface leave the destination as it was.
            if (sxx >= 0 && sxx < src.width) drow[x] = op(drow[x], srow[sxx]);
        }
    }
}

// A source that is also the destination is read from a copy, so that overlapping
// rectangles copy what was there before.
struct SourceCopy {
    std::vector<uint32_t> pixels;
    SurfaceView view;
    SourceCopy(const SurfaceView& s, bool same) : view(s) {
        if (!same || s.empty()) return;
        pixels.resize(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            std::copy(s.row(y), s.row(y) + s.width, pixels.begin() + ptrdiff_t(y) * s.width);
        view = SurfaceView{pixels.data(), s.width, s.width, s.height};
    }
};

BOOL stretch(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
             int wSrc, int hSrc, DWORD rop, const char* call, bool bitblt) {
    DcPair dcs(hdcDest, hdcSrc);
    DeviceContext* dst = dcs.dst();
    if (!dst) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DeviceContext* src = dcs.src();
    BOOL ok = FALSE;
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (!src || !src->bitmap || !src->bitmap->bits) {
        SetLastError(ERROR_INVALID_HANDLE);
    } else {
        const SurfaceView d = dst->surface();
        const SourceCopy s(src->surface(), dst->bitmap == src->bitmap);
        transfer(d, axis(xDest, wDest), axis(yDest, hDest), s.view, axis(xSrc, wSrc), axis(ySrc, hSrc),
                 [](uint32_t, uint32_t sp) { return sp; });
        ok = TRUE;
    }
    if (bitblt)
        log_call(*dst, call, {xDest, yDest, wDest, hDest, xSrc, ySrc, (long long)rop}, ok);
    else
        log_call(*dst, call, {xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, (long long)rop}, ok);
    return ok;
}

}  // namespace

extern "C" {

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    try {
        return stretch(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, "BitBlt", true);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop) {
    try {
        return stretch(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, "StretchBlt",
                       false);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
    try {
        DcPair dcs(hdcDest, hdcSrc);
        DeviceContext* dst = dcs.dst();
        if (!dst) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        DeviceContext* src = dcs.src();
        BOOL ok = FALSE;
        const SurfaceView s = src ? src->surface() : SurfaceView{};
        const int64_t sx_end = int64_t(xoriginSrc) + wSrc, sy_end = int64_t(yoriginSrc) + hSrc;
        const bool same = src && dst->bitmap == src->bitmap;
        const bool overlap = same && xoriginDest < sx_end && xoriginSrc < int64_t(xoriginDest) + wDest &&
                             yoriginDest < sy_end && yoriginSrc < int64_t(yoriginDest) + hDest;
        if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 || (ftn.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
            wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
        } else if (s.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
        } else if (xoriginSrc < 0 || yoriginSrc < 0 || sx_end > s.width || sy_end > s.height || overlap) {
            // The source rectangle must lie on the source surface, and may not overlap the
            // destination on the same surface.
            SetLastError(ERROR_INVALID_PARAMETER);
        } else {
            const unsigned sca = ftn.SourceConstantAlpha;
            auto op = [sca, per_pixel = (ftn.AlphaFormat & AC_SRC_ALPHA) != 0](uint32_t d, uint32_t sp) {
                uint32_t out = 0;
                if (per_pixel) {
                    // The source is premultiplied: dst = src * sca + dst * (1 - srcAlpha * sca).
                    const unsigned a = mul255(sp >> 24, sca);
                    for (int shift = 0; shift <= 24; shift += 8) {
                        const unsigned sc = mul255((sp >> shift) & 0xFF, sca);
                        const unsigned v = sc + mul255((d >> shift) & 0xFF, 255 - a);
                        out |= std::min(v, 255u) << shift;
                    }
                } else {
                    for (int shift = 0; shift <= 24; shift += 8) {
                        const unsigned v =
                            mul255((sp >> shift) & 0xFF, sca) + mul255((d >> shift) & 0xFF, 255 - sca);
                        out |= std::min(v, 255u) << shift;
                    }
                }
                return out;
            };
            transfer(dst->surface(), axis(xoriginDest, wDest), axis(yoriginDest, hDest), s,
                     axis(xoriginSrc, wSrc), axis(yoriginSrc, hSrc), op);
            ok = TRUE;
        }
        log_call(*dst, "AlphaBlend",
                 {xoriginDest, yoriginDest, wDest, hDest, xoriginSrc, yoriginSrc, wSrc, hSrc, ftn.BlendOp,
                  ftn.BlendFlags, ftn.SourceConstantAlpha, ftn.AlphaFormat},
                 ok);
        return ok;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // extern "C"
