// Reads only headers and the markers between a file's parts, every read checked against the
// file's length: a header that runs off the end refuses the file.
#include "image_header.h"

#include <algorithm>
#include <cstring>

namespace w32 {

namespace {

class Bytes {
public:
    Bytes(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    size_t size() const { return m_size; }
    bool has(size_t at, size_t n) const { return at <= m_size && n <= m_size - at; }
    bool starts(const char* magic, size_t n) const { return has(0, n) && std::memcmp(m_data, magic, n) == 0; }
    const unsigned char* data() const { return m_data; }
    unsigned u8(size_t at) const { return m_data[at]; }
    uint32_t le16(size_t at) const { return uint32_t(m_data[at]) | uint32_t(m_data[at + 1]) << 8; }
    uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }
    uint32_t be16(size_t at) const { return uint32_t(m_data[at]) << 8 | m_data[at + 1]; }
    uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }

private:
    const unsigned char* m_data;
    size_t m_size;
};

bool within_limits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kIconMaxSide && h <= kIconMaxSide && w * h <= kIconMaxPixels;
}

// Fills the size and says whether it is accepted.
bool sized(PictureHeader& h, int64_t w, int64_t ht) {
    if (w < 0 || ht < 0) return false;
    h.width = int(std::min<int64_t>(w, INT32_MAX));
    h.height = int(std::min<int64_t>(ht, INT32_MAX));
    return within_limits(w, ht);
}

// The first chunk must be the header.
bool probe_png(const Bytes& b, PictureHeader& h) {
    if (!b.has(8, 25) || b.be32(8) != 13 || !b.starts("\x89PNG\r\n\x1a\n", 8)) return false;
    const unsigned char ihdr[] = {'I', 'H', 'D', 'R'};
    for (size_t i = 0; i < 4; ++i)
        if (b.u8(12 + i) != ihdr[i]) return false;
    return sized(h, b.be32(16), b.be32(20));
}

// The logical screen and the first frame's box; the canvas is what covers both. Every block up
// to the end of that frame's data is walked, so a cut-off first frame is refused here.
bool probe_gif(const Bytes& b, PictureHeader& h) {
    if (!b.has(0, 13)) return false;
    int64_t w = b.le16(6), ht = b.le16(8);
    size_t at = 13;
    if (b.u8(10) & 0x80) at += size_t(3) << ((b.u8(10) & 7) + 1);
    auto skip_sub_blocks = [&b](size_t& pos) {
        for (;;) {
            if (!b.has(pos, 1)) return false;
            const size_t n = b.u8(pos);
            ++pos;
            if (n == 0) return true;
            if (!b.has(pos, n)) return false;
            pos += n;
        }
    };
    for (;;) {
        if (!b.has(at, 1)) return false;
        const unsigned block = b.u8(at);
        if (block == 0x21) {  // an extension: its label, then sub-blocks
            at += 2;
            if (!skip_sub_blocks(at)) return false;
        } else if (block == 0x2C) {  // the first frame
            if (!b.has(at, 10)) return false;
            w = std::max<int64_t>(w, int64_t(b.le16(at + 1)) + b.le16(at + 5));
            ht = std::max<int64_t>(ht, int64_t(b.le16(at + 3)) + b.le16(at + 7));
            const bool within = sized(h, w, ht);
            const unsigned flags = b.u8(at + 9);
            at += 10;
            if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
            ++at;  // the code size
            if (!skip_sub_blocks(at)) return false;
            h.decode_bytes = at;
            h.gif_trailer = true;
            return within;
        } else {  // the trailer before any frame, or garbage
            return false;
        }
    }
}

// A bitmap header's own counts, which decoders size their buffers by before reading the pixels:
// a known depth and at most 256 palette entries.
bool dib_counts_sane(const Bytes& b, size_t at) {
    if (!b.has(at, 40)) return true;  // the old core header has no such counts
    const uint32_t bpp = b.le16(at + 14), colours = b.le32(at + 32);
    const bool depth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    return depth && colours <= 256;
}

bool probe_bmp(const Bytes& b, PictureHeader& h) {
    if (!b.has(14, 4)) return false;
    const uint32_t info = b.le32(14);
    // The decoder gathers the whole header, and the pixels start where the file header says: a
    // header larger than the largest there is (124 bytes), or pixels past the end, are refused.
    if (info > 124 || !b.has(b.le32(10), 0) || (info >= 40 && !dib_counts_sane(b, 14))) return false;
    if (info == 12) {  // the old core header: unsigned 16-bit sides
        if (!b.has(18, 4)) return false;
        return sized(h, b.le16(18), b.le16(20));
    }
    if (info < 16 || !b.has(18, 8)) return false;
    const int64_t w = int32_t(b.le32(18)), ht = int32_t(b.le32(22));  // a negative height is top-down
    return sized(h, w, ht < 0 ? -ht : ht);
}

// Walks the markers: the frame header gives the size, each start of scan is counted, and the
// walk ends at the end-of-image marker. Entropy-coded data holds no marker but restarts.
bool probe_jpeg(const Bytes& b, PictureHeader& h) {
    const size_t n = b.size();
    size_t i = 2;
    bool framed = false;
    int scans = 0;
    h.complete = false;
    while (i + 1 < n) {
        if (b.u8(i) != 0xFF) break;
        const unsigned marker = b.u8(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9) {
            h.complete = true;
            break;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        if (!b.has(i + 2, 2)) break;
        const size_t len = b.be16(i + 2);
        if (len < 2 || !b.has(i + 2, len)) break;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !framed) {
            if (len < 8) return false;
            framed = true;
            // A height of 0 is given later by a DNL marker: its size is not known from the header.
            if (!sized(h, b.be16(i + 7), b.be16(i + 5))) return false;
        }
        i += 2 + len;
        if (marker == 0xDA) {  // scan data up to the next marker
            if (!framed || ++scans > kIconMaxJpegScans) return false;
            while (i + 1 < n &&
                   !(b.u8(i) == 0xFF && b.u8(i + 1) != 0x00 && !(b.u8(i + 1) >= 0xD0 && b.u8(i + 1) <= 0xD7)))
                ++i;
        }
    }
    return framed;
}

// The first directory, the one decoders read: its size, and the tile and sample counts that
// size a decoder's buffers.
bool probe_tiff(const Bytes& b, PictureHeader& h) {
    if (!b.has(0, 8)) return false;
    const bool le = b.u8(0) == 'I';
    auto u16 = [&](size_t at) { return le ? b.le16(at) : b.be16(at); };
    auto u32 = [&](size_t at) { return le ? b.le32(at) : b.be32(at); };
    const size_t ifd = u32(4);
    if (!b.has(ifd, 2)) return false;
    const size_t count = u16(ifd);
    if (!b.has(ifd + 2, count * 12)) return false;
    int64_t w = -1, ht = -1, tile_w = 0, tile_h = 0, samples = 1;
    for (size_t k = 0; k < count; ++k) {
        const size_t e = ifd + 2 + k * 12;
        const uint32_t tag = u16(e), type = u16(e + 2);
        // SHORT and LONG values sit in the entry itself when there is one of them.
        int64_t value = -1;
        if (type == 3) value = u16(e + 8);
        if (type == 4) value = u32(e + 8);
        switch (tag) {
            case 256:
                w = value;
                break;
            case 257:
                ht = value;
                break;
            case 277:
                samples = value;
                break;
            case 322:
                tile_w = value;
                break;
            case 323:
                tile_h = value;
                break;
            default:
                break;
        }
    }
    if (samples < 1 || samples > 8) return false;
    if ((tile_w || tile_h) && !within_limits(tile_w, tile_h)) return false;
    return sized(h, w, ht);
}

// Every entry of the directory is bounded, since the decoder picks one itself: the entry's own
// picture header where it has one (PNG, or the bitmap header with its doubled height).
bool probe_ico(const Bytes& b, PictureHeader& h) {
    if (!b.has(0, 6)) return false;
    const size_t count = b.le16(4);
    if (count == 0 || !b.has(6, count * 16)) return false;
    int64_t w = 0, ht = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t e = 6 + k * 16;
        int64_t ew = b.u8(e) ? b.u8(e) : 256, eh = b.u8(e + 1) ? b.u8(e + 1) : 256;
        const size_t at = b.le32(e + 12);
        // The decoder gathers an entry's bytes before it reads them: an entry past the file's
        // end had it wait for (and reserve) gigabytes.
        if (!b.has(at, b.le32(e + 8))) return false;
        const Bytes entry(b.has(at, 0) ? b.data() + at : nullptr, b.has(at, 0) ? b.size() - at : 0);
        if (entry.starts("\x89PNG", 4) && entry.has(16, 8)) {
            ew = entry.be32(16);
            eh = entry.be32(20);
        } else if (entry.has(0, 12) && entry.le32(0) >= 40) {
            if (entry.le32(0) > 124 || !dib_counts_sane(entry, 0)) return false;
            const int64_t bw = int32_t(entry.le32(4)), bh = int32_t(entry.le32(8));
            ew = std::max(ew, bw);
            eh = std::max(eh, (bh < 0 ? -bh : bh) / 2);  // the colour rows and the mask rows
        }
        if (!within_limits(ew, eh)) return sized(h, ew, eh);
        w = std::max(w, ew);
        ht = std::max(ht, eh);
    }
    return sized(h, w, ht);
}

}  // namespace

PictureHeader probe_picture(const unsigned char* data, size_t size) {
    PictureHeader h;
    h.decode_bytes = size;
    const Bytes b(data, size);
    bool ok = false;
    if (b.starts("\x89PNG\r\n\x1a\n", 8)) {
        h.format = PictureFormat::Png;
        ok = probe_png(b, h);
    } else if (b.starts("\xff\xd8\xff", 3)) {
        h.format = PictureFormat::Jpeg;
        ok = probe_jpeg(b, h);
    } else if (b.starts("GIF87a", 6) || b.starts("GIF89a", 6)) {
        h.format = PictureFormat::Gif;
        ok = probe_gif(b, h);
    } else if (b.starts("BM", 2)) {
        h.format = PictureFormat::Bmp;
        ok = probe_bmp(b, h);
    } else if (b.starts("II*\0", 4) || b.starts("MM\0*", 4)) {
        h.format = PictureFormat::Tiff;
        ok = probe_tiff(b, h);
    } else if (b.starts("\0\0\1\0", 4)) {
        h.format = PictureFormat::Ico;
        ok = probe_ico(b, h);
    }
    h.accepted = ok;
    return h;
}

const char* picture_format_name(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return "png";
        case PictureFormat::Jpeg:
            return "jpeg";
        case PictureFormat::Gif:
            return "gif";
        case PictureFormat::Bmp:
            return "bmp";
        case PictureFormat::Tiff:
            return "tiff";
        case PictureFormat::Ico:
            return "ico";
        case PictureFormat::Unknown:
            break;
    }
    return nullptr;
}

}  // namespace w32
