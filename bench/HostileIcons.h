// Small picture files that claim, or hold, far more pixels than an icon: each costs a decoder
// hundreds of megabytes or milliseconds if it is decoded before its size is looked at. Made here,
// in a few kilobytes each, so no large binary is kept in the repository; the benchmarks time them
// and the image class's and the replay tool's tests load them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The files with pixel data need zlib; the Windows build, which has none, makes the others.
#if __has_include(<zlib.h>)
#include <zlib.h>
#define OLVANE_HOSTILE_DEFLATE 1
#endif

namespace hostile {

using Bytes = std::vector<unsigned char>;

inline void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF), Le16(b, v >> 16);
}
inline void Be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A GIF of 35 bytes whose screen and only frame are 8192 x 8192.
inline Bytes HugeGif() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, 8192), Le16(b, 8192), b.insert(b.end(), {0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0});  // two colours
    b.push_back(0x2C), Le16(b, 0), Le16(b, 0), Le16(b, 8192), Le16(b, 8192), b.push_back(0);
    // Codes of 3 bits: clear, one pixel, end of data; the rest of the frame is left blank.
    b.insert(b.end(), {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    return b;
}

// An 8-bit RLE BMP of 8192 x 8192 in 1,080 bytes: a palette and an end-of-picture code.
inline Bytes HugeRleBmp() {
    Bytes b = {'B', 'M'};
    Le32(b, 1080), Le32(b, 0), Le32(b, 14 + 40 + 1024);
    Le32(b, 40), Le32(b, 8192), Le32(b, 8192), Le16(b, 1), Le16(b, 8), Le32(b, 1 /* RLE8 */), Le32(b, 2);
    Le32(b, 2835), Le32(b, 2835), Le32(b, 256), Le32(b, 0);
    for (int i = 0; i < 256; ++i) Le32(b, uint32_t(i) * 0x010101u);
    b.push_back(0), b.push_back(1);
    return b;
}

// An icon directory whose one small entry lies past the end of the file: a decoder that gathers
// the entry's bytes first reserved gigabytes waiting for them.
inline Bytes IcoEntryPastTheEnd() {
    Bytes b = {0, 0, 1, 0, 1, 0, 3, 10, 0, 0, 1, 0, 32, 0, 0x48, 0, 0, 0, 0x20, 0, 0x6A, 0x70};
    b.resize(96);
    return b;
}

// An icon whose bitmap entry claims a billion palette colours, as the image fuzz target found it:
// 96 bytes that had the decoder reserve 576 MB.
inline Bytes IcoEntryWithABillionColours() {
    return {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x02, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x48, 0x00,
            0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x49, 0x2A, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x32, 0xC8, 0x00, 0x00, 0x32, 0xC8, 0x64, 0x78, 0x32, 0xC8, 0xC8, 0xF0, 0x32, 0x00,
            0x00, 0x00, 0x32, 0x00, 0x64, 0x78, 0x32, 0x00, 0xC8, 0xF0, 0xC0, 0x00, 0x00, 0x00, 0xC0, 0x00};
}

#ifdef OLVANE_HOSTILE_DEFLATE

// A zlib stream of n zero bytes, made in moments for any n: a full flush leaves nothing that
// later data refers to, so one compressed piece of a mebibyte of zeros stands for each of them.
inline Bytes ZlibZeros(uint64_t n) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const Bytes zeros(size_t(1) << 20, 0);
    auto piece = [&](size_t len, int flush) {
        Bytes out;
        unsigned char buf[65536];
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = uInt(len);
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
        return out;
    };
    Bytes out = {0x78, 0xDA};
    const uint64_t whole = n / zeros.size();
    if (whole > 0) {
        const Bytes first = piece(zeros.size(), Z_FULL_FLUSH);
        out.insert(out.end(), first.begin(), first.end());
        if (whole > 1) {
            const Bytes next = piece(zeros.size(), Z_FULL_FLUSH);
            for (uint64_t i = 1; i < whole; ++i) out.insert(out.end(), next.begin(), next.end());
        }
    }
    const Bytes last = piece(size_t(n % zeros.size()), Z_FINISH);
    out.insert(out.end(), last.begin(), last.end());
    deflateEnd(&z);
    Be32(out, uint32_t(n % 65521) << 16 | 1);  // Adler-32 of zeros: a stays 1, b counts them
    return out;
}

// A complete, valid 8-bit grey PNG of w x h black pixels.
inline Bytes BlackPng(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&b](const char* type, const Bytes& data) {
        Be32(b, uint32_t(data.size()));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        Be32(b, uint32_t(crc32(0, b.data() + start, uInt(b.size() - start))));
    };
    Bytes ihdr;
    Be32(ihdr, w), Be32(ihdr, h), ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", ZlibZeros(uint64_t(w + 1) * h));  // each row a filter byte of 0, then black
    chunk("IEND", {});
    return b;
}

// A deflated 8-bit grey TIFF of 8192 x 8192 in one strip.
inline Bytes HugeDeflateTiff() {
    const uint32_t side = 8192;
    const Bytes strip = ZlibZeros(uint64_t(side) * side);
    Bytes b = {'I', 'I', 42, 0};
    Le32(b, 8);
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {
        {256, 4, side}, {257, 4, side}, {258, 3, 8},    {259, 3, 8 /* deflate */},       {262, 3, 1},
        {273, 4, 0},    {277, 3, 1},    {278, 4, side}, {279, 4, uint32_t(strip.size())}};
    const uint32_t count = sizeof entries / sizeof entries[0];
    const uint32_t data_at = 8 + 2 + count * 12 + 4;
    Le16(b, count);
    for (const auto& e : entries) {
        Le16(b, e.tag), Le16(b, e.type), Le32(b, 1);
        if (e.type == 3)
            Le16(b, e.value), Le16(b, 0);
        else
            Le32(b, e.tag == 273 ? data_at : e.value);
    }
    Le32(b, 0);
    b.insert(b.end(), strip.begin(), strip.end());
    return b;
}

struct Case {
    const char* name;
    Bytes bytes;
    bool accepted;  // a real picture within the icon limit
};

// The files found to stall a port, and a real picture at the limit, which is drawn.
inline std::vector<Case> Cases() {
    return {
        {"gif_8192x8192_35_bytes", HugeGif(), false},   {"bmp_rle8_8192x8192", HugeRleBmp(), false},
        {"png_8193x8192", BlackPng(8193, 8192), false}, {"tiff_deflate_8192x8192", HugeDeflateTiff(), false},
        {"png_4000x4000", BlackPng(4000, 4000), false}, {"png_1920x1080", BlackPng(1920, 1080), true}};
}

#endif  // OLVANE_HOSTILE_DEFLATE

}  // namespace hostile
