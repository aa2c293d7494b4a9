// Picture files written byte by byte, the same on every platform, so that the image class's
// properties are held against the very same files whatever decodes them: PNG (stored deflate),
// BMP and ICO (uncompressed bitmaps), TIFF (one uncompressed strip), JPEG (baseline, each 8x8
// block flat, so no transform is needed to write it exactly) and GIF (uncompressed codes).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace picture {

// The system's folder for temporary files in its long form: Windows does not watch a path that
// goes through short (8.3) names, and a machine's temporary folder may be given in them.
inline std::filesystem::path TempFolder() {
    std::filesystem::path temp = std::filesystem::temp_directory_path();
#ifdef _WIN32
    std::wstring long_form(32768, L'\0');
    const DWORD n = GetLongPathNameW(temp.c_str(), long_form.data(), DWORD(long_form.size()));
    if (n > 0 && n < long_form.size()) temp = long_form.substr(0, n);
#endif
    return temp;
}

using Bytes = std::vector<unsigned char>;

// Pixels as 0xAARRGGBB, rows from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[size_t(y) * width + x]; }
};

// The 4x2 picture, each pixel a block of scale x scale: red, green, blue, white over grey, black,
// grey, half-transparent red.
inline Pixels Fixture(int scale = 1) {
    const uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                 0xFF808080, 0xFF000000, 0xFF808080, 0x80FF0000};
    Pixels p{4 * scale, 2 * scale, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.argb.push_back(colours[(y / scale) * 4 + x / scale]);
    return p;
}

inline Pixels Solid(int w, int h, uint32_t argb) {
    return Pixels{w, h, std::vector<uint32_t>(size_t(w) * h, argb)};
}

// Noise does not compress, so cutting its file in half really loses pixel data.
inline Pixels Noise(int w, int h) {
    Pixels p{w, h, std::vector<uint32_t>(size_t(w) * h)};
    uint32_t seed = 12345;
    for (uint32_t& px : p.argb) {
        px = 0;
        for (int i = 0; i < 4; ++i) px = px << 8 | ((seed = seed * 1103515245u + 12345u) >> 24);
    }
    return p;
}

inline void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF), Le16(b, v >> 16);
}
inline void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}
inline void Be32(Bytes& b, uint32_t v) {
    Be16(b, v >> 16), Be16(b, v & 0xFFFF);
}
inline uint8_t R(uint32_t c) {
    return uint8_t(c >> 16);
}
inline uint8_t G(uint32_t c) {
    return uint8_t(c >> 8);
}
inline uint8_t B(uint32_t c) {
    return uint8_t(c);
}
inline uint8_t A(uint32_t c) {
    return uint8_t(c >> 24);
}

inline uint32_t Crc32(const unsigned char* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// 8-bit RGB, or RGBA with alpha; the pixel data in stored (uncompressed) deflate blocks.
inline Bytes Png(const Pixels& p, bool alpha) {
    Bytes raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            raw.insert(raw.end(), {R(c), G(c), B(c)});
            if (alpha) raw.push_back(A(c));
        }
    }
    Bytes z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        Le16(z, uint32_t(n)), Le16(z, uint32_t(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        if (raw.empty()) break;
    }
    uint32_t a = 1, s = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, s = (s + a) % 65521;
    Be32(z, s << 16 | a);

    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&b](const char* type, const Bytes& data) {
        Be32(b, uint32_t(data.size()));
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        Be32(b, Crc32(b.data() + start, b.size() - start));
    };
    Bytes ihdr;
    Be32(ihdr, p.width), Be32(ihdr, p.height), ihdr.insert(ihdr.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return b;
}

// A 24-bit bitmap, bottom-up.
inline Bytes Bmp(const Pixels& p) {
    const uint32_t row = (uint32_t(p.width) * 3 + 3) & ~3u, size = row * p.height;
    Bytes b = {'B', 'M'};
    Le32(b, 54 + size), Le32(b, 0), Le32(b, 54);
    Le32(b, 40), Le32(b, p.width), Le32(b, p.height), Le16(b, 1), Le16(b, 24), Le32(b, 0), Le32(b, size);
    Le32(b, 2835), Le32(b, 2835), Le32(b, 0), Le32(b, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            b.insert(b.end(), {B(c), G(c), R(c)});
        }
        b.resize(b.size() + (row - uint32_t(p.width) * 3), 0);
    }
    return b;
}

// An icon of one 32-bit entry with its alpha, and an empty mask.
inline Bytes Ico(const Pixels& p) {
    const uint32_t mask_row = ((uint32_t(p.width) + 31) / 32) * 4;
    const uint32_t pixels = uint32_t(p.width) * p.height * 4, mask = mask_row * p.height;
    Bytes b = {0, 0, 1, 0, 1, 0};
    b.insert(b.end(), {uint8_t(p.width & 0xFF), uint8_t(p.height & 0xFF), 0, 0});
    Le16(b, 1), Le16(b, 32), Le32(b, 40 + pixels + mask), Le32(b, 22);
    Le32(b, 40), Le32(b, p.width), Le32(b, p.height * 2), Le16(b, 1), Le16(b, 32), Le32(b, 0),
        Le32(b, pixels + mask);
    Le32(b, 0), Le32(b, 0), Le32(b, 0), Le32(b, 0);
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            b.insert(b.end(), {B(c), G(c), R(c), A(c)});
        }
    b.resize(b.size() + mask, 0);
    return b;
}

// 8-bit RGB in one uncompressed strip, little-endian.
inline Bytes Tiff(const Pixels& p) {
    const uint32_t strip = uint32_t(p.width) * p.height * 3;
    const struct {
        uint16_t tag, type;
        uint32_t count, value;
    } entries[] = {
        {256, 4, 1, uint32_t(p.width)},
        {257, 4, 1, uint32_t(p.height)},
        {258, 3, 3, 0},  // at `extra`
        {259, 3, 1, 1},  // no compression
        {262, 3, 1, 2},  // RGB
        {273, 4, 1, 0},  // the strip, after `extra`
        {277, 3, 1, 3},
        {278, 4, 1, uint32_t(p.height)},
        {279, 4, 1, strip},
        {282, 5, 1, 6},   // 72 dpi, at `extra` + 6
        {283, 5, 1, 14},  // at `extra` + 14
        {284, 3, 1, 1},
        {296, 3, 1, 2},
    };
    const uint32_t count = sizeof entries / sizeof entries[0];
    const uint32_t extra = 8 + 2 + count * 12 + 4, data = extra + 22;
    Bytes b = {'I', 'I', 42, 0};
    Le32(b, 8);
    Le16(b, count);
    for (const auto& e : entries) {
        Le16(b, e.tag), Le16(b, e.type), Le32(b, e.count);
        if (e.tag == 258)
            Le32(b, extra);
        else if (e.tag == 273)
            Le32(b, data);
        else if (e.type == 5)
            Le32(b, extra + e.value);
        else if (e.type == 3)
            Le16(b, e.value), Le16(b, 0);
        else
            Le32(b, e.value);
    }
    Le32(b, 0);
    Le16(b, 8), Le16(b, 8), Le16(b, 8);
    Le32(b, 72), Le32(b, 1), Le32(b, 72), Le32(b, 1);
    for (const uint32_t c : p.argb) b.insert(b.end(), {R(c), G(c), B(c)});
    return b;
}

// Baseline JPEG, three components at full resolution, a quantiser of 1: each 8x8 block is coded
// as its mean colour alone (a DC term, then end of block), which is exact for flat blocks.
inline Bytes Jpeg(const Pixels& p) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), {0xFF, 0xDB, 0, 67, 0});
    b.resize(b.size() + 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0, 17, 8});
    Be16(b, p.height), Be16(b, p.width);
    b.insert(b.end(), {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    // The DC codes by category are the usual luminance ones; the AC table has end of block alone
    // that is used (a second code keeps every code short of all ones).
    const uint8_t dc_bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), {0xFF, 0xC4, 0, 31, 0x00});
    b.insert(b.end(), dc_bits, dc_bits + 16);
    for (uint8_t v = 0; v < 12; ++v) b.push_back(v);
    b.insert(b.end(), {0xFF, 0xC4, 0, 21, 0x10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01});
    b.insert(b.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});

    uint32_t dc_code[12];
    int dc_len[12];
    for (int len = 1, code = 0, v = 0; len <= 16; ++len, code <<= 1)
        for (int k = 0; k < dc_bits[len - 1]; ++k, ++code, ++v) dc_code[v] = uint32_t(code), dc_len[v] = len;
    uint32_t acc = 0;
    int nacc = 0;
    auto put = [&](uint32_t bits, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((bits >> i) & 1);
            if (++nacc == 8) {
                b.push_back(uint8_t(acc));
                if (acc == 0xFF) b.push_back(0);
                acc = 0, nacc = 0;
            }
        }
    };
    int pred[3] = {0, 0, 0};
    for (int by = 0; by < p.height; by += 8)
        for (int bx = 0; bx < p.width; bx += 8) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = by; y < std::min(by + 8, p.height); ++y)
                for (int x = bx; x < std::min(bx + 8, p.width); ++x, ++n) {
                    const double r = R(p.At(x, y)), g = G(p.At(x, y)), bl = B(p.At(x, y));
                    sum[0] += 0.299 * r + 0.587 * g + 0.114 * bl;
                    sum[1] += -0.168736 * r - 0.331264 * g + 0.5 * bl + 128;
                    sum[2] += 0.5 * r - 0.418688 * g - 0.081312 * bl + 128;
                }
            for (int c = 0; c < 3; ++c) {
                const int dc = int(std::lround(8 * (sum[c] / n - 128)));
                const int diff = dc - pred[c];
                pred[c] = dc;
                int cat = 0;
                while ((diff < 0 ? -diff : diff) >= (1 << cat)) ++cat;
                put(dc_code[cat], dc_len[cat]);
                if (cat) put(uint32_t(diff < 0 ? diff + (1 << cat) - 1 : diff), cat);
                put(0, 2);  // end of block
            }
        }
    if (nacc) put(0xFF, 8 - nacc);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A GIF of one frame over a palette of 256: the picture's first distinct colours, each other
// colour the entry of its low byte. Its codes are the pixels alone, the table cleared often
// enough that every code keeps 9 bits.
inline Bytes Gif(const Pixels& p) {
    std::vector<uint32_t> palette;
    std::vector<uint8_t> index;
    for (const uint32_t c : p.argb) {
        const uint32_t rgb = c & 0xFFFFFF;
        size_t i = std::find(palette.begin(), palette.end(), rgb) - palette.begin();
        if (i == palette.size() && palette.size() < 256) palette.push_back(rgb);
        index.push_back(uint8_t(i < 256 ? i : rgb & 0xFF));
    }
    palette.resize(256, 0);
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, p.width), Le16(b, p.height), b.insert(b.end(), {0xF7, 0, 0});
    for (const uint32_t c : palette) b.insert(b.end(), {R(c), G(c), B(c)});
    b.push_back(0x2C), Le16(b, 0), Le16(b, 0), Le16(b, p.width), Le16(b, p.height), b.push_back(0);
    b.push_back(8);
    Bytes codes;
    uint32_t acc = 0;
    int nacc = 0;
    auto put = [&](uint32_t code) {
        acc |= code << nacc, nacc += 9;
        for (; nacc >= 8; acc >>= 8, nacc -= 8) codes.push_back(uint8_t(acc));
    };
    for (size_t i = 0; i < index.size(); ++i) {
        if (i % 200 == 0) put(256);  // clear
        put(index[i]);
    }
    put(257);  // end of information
    if (nacc) codes.push_back(uint8_t(acc));
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), codes.begin() + at, codes.begin() + at + n);
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

// A 1x1 GIF whose only pixel is palette entry 0, red.
inline Bytes RedGif() {
    return {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
            0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
}

inline Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Changes to a kept file are noticed within moments: a load that starts this long after the
// change sees it, as the next frame does at any frame rate a player has. On Linux the kernel's
// queue is read at most every 0.1 ms; on Windows a notice reaches the watching thread some tenths
// of a millisecond after the change (under Wine), so it is given a quarter of a 25 fps frame.
inline void AfterAChange() {
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}

// Installed icons are older than the image class's caution about files still being written, so
// that their first load is kept.
inline std::filesystem::file_time_type Past() {
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
}

// A 2x1 bitmap of one colour, put in place by a rename as installers do.
inline void PutByRename(const std::filesystem::path& p, uint32_t argb) {
    const std::filesystem::path made = p.parent_path() / "made.tmp";
    Write(made, Bmp(Solid(2, 1, argb)));
    std::filesystem::rename(made, p);
}

}  // namespace picture
