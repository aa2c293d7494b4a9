/*
 * Makes, scales and loads pictures held as rows of 32-bit pixels without padding, top byte opaque.
 * Scaling handles width and height separately, averaging where an axis shrinks and interpolating
 * where it grows. Loading lets GDI draw the image file onto a surface and copies the pixels back.
 * The neutral pattern serves as the ground under a loaded image and as the result when there is
 * nothing to scale.
 */
#include "Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scenario/Packing.h"
#include "win32/win32.h"

namespace replay {

Picture NeutralPattern(int nWidth, int nHeight) {
    Picture p;
    p.nWidth = std::max(nWidth, 0);
    p.nHeight = std::max(nHeight, 0);
    p.pixels.resize(static_cast<size_t>(p.nWidth) * p.nHeight);
    // Squares of 32 pixels in two grays: at (40,10) the shifted values are 1 and 0, their XOR is
    // odd, and the lighter gray is used.
    for (int y = 0; y < p.nHeight; ++y)
        for (int x = 0; x < p.nWidth; ++x)
            p.pixels[static_cast<size_t>(y) * p.nWidth + x] =
                (((x >> 5) ^ (y >> 5)) & 1) ? 0xFF4A4E52u : 0xFF42464Au;
    return p;
}

namespace {

uint32_t Channel(uint32_t px, int shift) {
    return (px >> shift) & 0xFF;
}

// Box filter over the source area one target pixel covers.
Picture Shrink(const Picture& s, int w, int h) {
    Picture p;
    p.nWidth = w;
    p.nHeight = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * s.nHeight / h);
        // Each range ends where the next begins, so no source row is skipped or counted twice when
        // shrinking. Ten rows onto four give rows 0-1, 2-4, 5-6 and 7-9. An axis that keeps its
        // size gets one source pixel per target pixel and passes unchanged.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * s.nHeight / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * s.nWidth / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * s.nWidth / w));
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = y0; sy < y1 && sy < s.nHeight; ++sy)
                for (int sx = x0; sx < x1 && sx < s.nWidth; ++sx) {
                    const uint32_t px = s.pixels[static_cast<size_t>(sy) * s.nWidth + sx];
                    r += Channel(px, 16);
                    g += Channel(px, 8);
                    b += Channel(px, 0);
                    ++n;
                }
            // Guards the divisions below against an empty area.
            n = std::max<uint64_t>(n, 1);
            p.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>((r / n) << 16) |
                                                       static_cast<uint32_t>((g / n) << 8) |
                                                       static_cast<uint32_t>(b / n);
        }
    }
    return p;
}

Picture Enlarge(const Picture& s, int w, int h) {
    Picture p;
    p.nWidth = w;
    p.nHeight = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The halves align pixel centers instead of edges. Two rows onto four give -0.25, 0.25,
        // 0.75 and 1.25; the clamp turns the outer two into 0 and 1, so nothing outside the source
        // is read.
        const float fy =
            std::clamp((y + 0.5f) * s.nHeight / h - 0.5f, 0.0f, static_cast<float>(s.nHeight - 1));
        const int y0 = static_cast<int>(fy);
        // On the last row both indices are the same, and the blend yields that row itself.
        const int y1 = std::min(y0 + 1, s.nHeight - 1);
        const float ty = fy - y0;
        for (int x = 0; x < w; ++x) {
            const float fx =
                std::clamp((x + 0.5f) * s.nWidth / w - 0.5f, 0.0f, static_cast<float>(s.nWidth - 1));
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, s.nWidth - 1);
            const float tx = fx - x0;
            auto at = [&s](int xx, int yy) { return s.pixels[static_cast<size_t>(yy) * s.nWidth + xx]; };
            uint32_t out = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                const float top = Channel(at(x0, y0), shift) * (1 - tx) + Channel(at(x1, y0), shift) * tx;
                const float bottom = Channel(at(x0, y1), shift) * (1 - tx) + Channel(at(x1, y1), shift) * tx;
                const auto v = static_cast<uint32_t>(std::lround(top * (1 - ty) + bottom * ty));
                out |= std::min<uint32_t>(v, 255) << shift;
            }
            p.pixels[static_cast<size_t>(y) * w + x] = out;
        }
    }
    return p;
}

}  // namespace

Picture ScalePicture(const Picture& source, int nWidth, int nHeight) {
    // Without a usable source the result still has the size asked for, with negative sizes taken
    // as 0.
    if (nWidth <= 0 || nHeight <= 0 || source.nWidth <= 0 || source.nHeight <= 0)
        return NeutralPattern(nWidth, nHeight);
    if (nWidth == source.nWidth && nHeight == source.nHeight) return source;
    // Each axis on its own, so a picture shrunk one way and enlarged the other stays smooth.
    Picture horizontal = nWidth < source.nWidth ? Shrink(source, nWidth, source.nHeight)
                                                : Enlarge(source, nWidth, source.nHeight);
    // 400 by 100 to 200 by 300 goes through 200 by 100: averaged across, then interpolated down.
    // An axis of equal size goes through Enlarge, where the blend weights are 0.
    return nHeight < source.nHeight ? Shrink(horizontal, nWidth, nHeight)
                                    : Enlarge(horizontal, nWidth, nHeight);
}

bool LoadPicture(const std::string& strPathUtf8, Picture& picture) {
    std::string path;
    if (!scenario::Utf8ToAnsiExact(strPathUtf8, path)) return false;
    CImage image;
    if (FAILED(image.Load(path.c_str())) || image.IsNull()) return false;
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    // The limit keeps the pixels within 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    host::Surface surface(w, h);
    if (!surface.ok()) return false;
    // Gives the surface defined content first, so that the pattern shows wherever the image does
    // not cover it.
    FillSurface(surface, NeutralPattern(w, h));
    if (!image.Draw(surface.dc(), 0, 0)) return false;
    // Written only once everything has succeeded; a failed load leaves the caller's picture as it
    // was.
    picture.nWidth = w;
    picture.nHeight = h;
    picture.pixels.assign(surface.bits(), surface.bits() + static_cast<size_t>(w) * h);
    // GDI drawing does not reliably set the top byte, so it is made opaque here.
    for (uint32_t& px : picture.pixels) px |= 0xFF000000u;
    return true;
}

void FillSurface(host::Surface& surface, const Picture& picture) {
    // No scaling happens here: a picture of another size leaves the surface untouched, so callers
    // scale first. Equal sizes are also what lets a single memcpy do.
    if (!surface.ok() || picture.nWidth != surface.width() || picture.nHeight != surface.height()) return;
    std::memcpy(surface.bits(), picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
}

}  // namespace replay
