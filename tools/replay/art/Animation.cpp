// Joins PNG frames of one size into one animated PNG, small enough for a README: the colours
// are mapped onto one palette of the 256 most frequent colours (at 5 bits a channel) of all
// frames, and each frame after the first carries only the rectangle where its palette indices
// differ from the frame before.
//   olvane-animation OUT.png DELAY_MS FRAME.png...
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Turns a list of equally sized PNGs into an animated PNG in one pass over stages that depend on
// each other. main reads every frame into memory, builds one Palette from all their pixels, then
// fills each frame's index through the palette's nearest table. Only then does it compare
// neighbouring frames by index, compress the changed rectangles and send them through Writer as
// chunks. Frames share the canvas size and the palette, and the frame chunks share one running
// sequence number.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;    // 3 bytes a pixel as read
    std::vector<uint8_t> index;  // one palette index per pixel
};

// Keeps the top 5 bits of each channel, red highest: 255, 128, 8 gives 31, 16, 1, so 31744 + 512 +
// 1 = 32257. The result stays below 1 << 15, which sizes the tables it indexes.
int Key(const uint8_t* p) {
    return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
}

// The most frequent colours, and for every 15-bit colour the nearest of them.
struct Palette {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> nearest = std::vector<uint8_t>(1 << 15);

    // Needs at least one pixel in the frames; otherwise no key is chosen and nearest would point
    // into an empty palette.
    explicit Palette(const std::vector<Frame>& frames) {
        std::vector<std::pair<long long, int>> count(1 << 15);
        // The key travels with its count, because sorting loses the position.
        for (int k = 0; k < (1 << 15); ++k) count[size_t(k)].second = k;
        for (const Frame& f : frames)
            for (size_t i = 0; i < f.rgb.size(); i += 3) ++count[size_t(Key(&f.rgb[i]))].first;
        std::sort(count.begin(), count.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<int> keys;
        // An index is one byte, so 256 entries is the limit; colours that never occur are left out
        // even when there is room.
        for (const auto& [n, key] : count)
            if (n > 0 && keys.size() < 256) keys.push_back(key);
        // Widens 5 bits back to 8 and adds 4 to land mid-range: 31 covers 248 to 255 and becomes
        // 252.
        for (int key : keys)
            for (int shift : {10, 5, 0}) rgb.push_back(uint8_t(((key >> shift & 31) << 3) | 4));
        for (int k = 0; k < (1 << 15); ++k) {
            int best = 0;
            long best_d = -1;
            for (size_t j = 0; j < keys.size(); ++j) {
                long d = 0;
                for (int shift : {10, 5, 0}) {
                    const long diff = long(k >> shift & 31) - long(keys[j] >> shift & 31);
                    d += diff * diff;
                }
                // Strictly smaller, so on a tie the more frequent colour wins, as keys are in
                // order of count. A colour in the palette finds itself at distance 0.
                if (best_d < 0 || d < best_d) best_d = d, best = int(j);
            }
            nearest[size_t(k)] = uint8_t(best);
        }
    }
};

bool ReadFrame(const char* path, Frame& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
        // Only this exit has to free the image: libpng releases it itself when either read call
        // fails and after a finished read.
        png_image_free(&image);
        return false;
    }
    frame.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) return false;
    frame.width = int(image.width);
    frame.height = int(image.height);
    return true;
}

class Writer {
public:
    explicit Writer(std::FILE* file) : m_file(file) {}

    // The length counts the data alone, while the CRC covers type and data, hence the joined body.
    // Empty data is valid and gives length 0.
    void Chunk(const char* type, const std::vector<uint8_t>& data) {
        Put32(uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        std::fwrite(body.data(), 1, body.size(), m_file);
        Put32(uint32_t(crc32(0, body.data(), uInt(body.size()))));
    }
    // The stream's error flag stays set, so one check at the end covers every earlier fwrite.
    bool ok() const { return !std::ferror(m_file); }

private:
    void Put32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        std::fwrite(b, 1, 4, m_file);
    }
    std::FILE* m_file;
};

void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The rows of a rectangle, each behind filter byte 0, compressed.
std::vector<uint8_t> Compress(const Frame& f, int x0, int y0, int w, int h) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(w + 1) * h);
    for (int y = y0; y < y0 + h; ++y) {
        raw.push_back(0);
        const uint8_t* row = f.index.data() + size_t(y) * f.width + x0;
        raw.insert(raw.end(), row, row + w);
    }
    // size goes in as the worst-case capacity and comes back as the real length, to which out is
    // then cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: olvane-animation OUT.png DELAY_MS FRAME.png...\n");
        return 2;
    }
    const int delay = std::atoi(argv[2]);
    // The delay must fit a 16-bit field; atoi gives 0 for text that is no number, which fails here
    // too.
    if (delay < 1 || delay > 65535) {
        std::fprintf(stderr, "olvane-animation: the delay is 1 to 65535 ms, not %s\n", argv[2]);
        return 2;
    }
    std::vector<Frame> frames(size_t(argc - 3));
    for (int i = 3; i < argc; ++i) {
        Frame& f = frames[size_t(i - 3)];
        if (!ReadFrame(argv[i], f)) {
            std::fprintf(stderr, "olvane-animation: cannot read %s\n", argv[i]);
            return 2;
        }
        if (f.width != frames[0].width || f.height != frames[0].height) {
            std::fprintf(stderr, "olvane-animation: %s is not the size of the first frame\n", argv[i]);
            return 2;
        }
    }
    // Opened only after all frames were read and checked, so bad input leaves an existing output
    // file untouched.
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "olvane-animation: cannot write %s\n", argv[1]);
        return 1;
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(kSignature, 1, sizeof kSignature, file);
    Writer out(file);
    const int width = frames[0].width, height = frames[0].height;
    std::vector<uint8_t> header;
    Append32(header, uint32_t(width));
    Append32(header, uint32_t(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
    out.Chunk("IHDR", header);
    const Palette palette(frames);
    // All frames are indexed before any is written, since each comparison below needs the indices
    // of two frames.
    for (Frame& f : frames) {
        f.index.resize(size_t(f.width) * f.height);
        for (size_t i = 0; i < f.index.size(); ++i) f.index[i] = palette.nearest[size_t(Key(&f.rgb[3 * i]))];
    }
    out.Chunk("PLTE", palette.rgb);
    std::vector<uint8_t> control;
    Append32(control, uint32_t(frames.size()));
    Append32(control, 0);  // plays for ever
    out.Chunk("acTL", control);

    // Counts fcTL and fdAT together, but not IDAT: three frames use fcTL 0, fcTL 1, fdAT 2, fcTL
    // 3, fdAT 4.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The rectangle that changed since the frame before; a frame that repeats it keeps one pixel.
        int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
        if (i > 0) {
            // Starts inside out so the first differing pixel sets all four edges. Changes at (10,
            // 5) and (14, 7) give a 5 x 3 rectangle at (10, 5).
            x0 = width, y0 = height, x1 = -1, y1 = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (frames[i].index[size_t(y) * width + x] !=
                        frames[i - 1].index[size_t(y) * width + x]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                        y1 = std::max(y1, y);
                    }
            // x1 is still -1 when nothing differed; a frame may not have zero width or height.
            if (x1 < 0) x0 = y0 = x1 = y1 = 0;
        }
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        std::vector<uint8_t> fc;
        Append32(fc, sequence++);
        Append32(fc, uint32_t(w));
        Append32(fc, uint32_t(h));
        Append32(fc, uint32_t(x0));
        Append32(fc, uint32_t(y0));
        // A delay of 1500 is stored as 0x05, 0xDC over 1000. Keeping the previous picture is what
        // lets a partial rectangle complete the frame.
        fc.insert(fc.end(),
                  {uint8_t(delay >> 8), uint8_t(delay), 0x03, 0xE8, 0, 0});  // delay/1000 s, keep, source
        out.Chunk("fcTL", fc);
        const std::vector<uint8_t> data = Compress(frames[i], x0, y0, w, h);
        // The first frame covers the whole canvas as ordinary image data, so a viewer without
        // animation support shows it as a still.
        if (i == 0) {
            out.Chunk("IDAT", data);
        } else {
            std::vector<uint8_t> fd;
            Append32(fd, sequence++);
            fd.insert(fd.end(), data.begin(), data.end());
            out.Chunk("fdAT", fd);
        }
    }
    out.Chunk("IEND", {});
    // Read before fclose, after which the stream is gone; fclose can itself fail while flushing,
    // so both results count.
    const bool ok = out.ok();
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "olvane-animation: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
