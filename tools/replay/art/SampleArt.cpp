// Draws the sample scenario's pictures: the six icons of the image overlay and a still of a
// camera picture to replay under the overlays. Shapes are distance functions sampled 4 x 4 per
// pixel, so edges are smooth and the alpha of the icons is real coverage.
//   olvane-sample-art DIR   writes DIR/icons/*.png and DIR/background.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Pixels of floating-point colour, drawn with coverage and written as a PNG file.
class Raster {
public:
    Raster(int w, int h, Rgba fill = {}) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, fill) {}
    int width() const { return m_w; }
    int height() const { return m_h; }
    Rgba& at(int x, int y) { return m_px[static_cast<size_t>(y) * m_w + x]; }

    // Lays colour c over every pixel as far as the shape covers it (negative distance is inside).
    void Fill(const std::function<float(float, float)>& distance, Rgba c) {
        constexpr int kSamples = 4;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                int inside = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx)
                        if (distance(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) <= 0) ++inside;
                if (inside) Over(at(x, y), c, c.a * inside / float(kSamples * kSamples));
            }
    }

    bool Write(const std::string& path, bool bAlpha) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, m_w, m_h, 8, bAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int channels = bAlpha ? 4 : 3;
        std::vector<png_byte> row(static_cast<size_t>(m_w) * channels);
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                const Rgba& p = m_px[static_cast<size_t>(y) * m_w + x];
                auto byte = [](float v) {
                    return static_cast<png_byte>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
                };
                // Stored straight (not premultiplied), as PNG defines it.
                const float a = bAlpha ? p.a : 1.0f;
                const float k = a > 0 ? 1.0f / a : 0.0f;
                png_byte* out = row.data() + static_cast<size_t>(x) * channels;
                out[0] = byte(bAlpha ? p.r * k : p.r);
                out[1] = byte(bAlpha ? p.g * k : p.g);
                out[2] = byte(bAlpha ? p.b * k : p.b);
                if (bAlpha) out[3] = byte(a);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(f) == 0;
    }

private:
    // Source-over on premultiplied pixels.
    static void Over(Rgba& dst, Rgba c, float cover) {
        dst.r = c.r * cover + dst.r * (1 - cover);
        dst.g = c.g * cover + dst.g * (1 - cover);
        dst.b = c.b * cover + dst.b * (1 - cover);
        dst.a = cover + dst.a * (1 - cover);
    }
    int m_w, m_h;
    std::vector<Rgba> m_px;
};

Rgba Hex(uint32_t rgb, float a = 1) {
    return Rgba{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

auto Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
auto Box(float x0, float y0, float x1, float y1, float radius = 0) {
    return [=](float x, float y) {
        const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
        const float dx = std::fabs(x - (x0 + x1) / 2) - hx, dy = std::fabs(y - (y0 + y1) / 2) - hy;
        return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f) - radius;
    };
}
auto Segment(float ax, float ay, float bx, float by, float r) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, ux = bx - ax, uy = by - ay;
        const float t = std::clamp((px * ux + py * uy) / (ux * ux + uy * uy), 0.0f, 1.0f);
        return std::hypot(px - ux * t, py - uy * t) - r;
    };
}

// The three icon types: an alarm, a person, a vehicle; the second set in quieter colours.
void AlarmIcon(Raster& c, Rgba disc) {
    c.Fill(Circle(15, 15, 13.5f), Hex(0xFFFFFF));
    c.Fill(Circle(15, 15, 12), disc);
    c.Fill(Segment(15, 8, 15, 17, 2.0f), Hex(0xFFFFFF));
    c.Fill(Circle(15, 22, 2.0f), Hex(0xFFFFFF));
}
void PersonIcon(Raster& c, Rgba disc) {
    c.Fill(Circle(15, 15, 13.5f), Hex(0xFFFFFF));
    c.Fill(Circle(15, 15, 12), disc);
    c.Fill(Circle(15, 10, 3.6f), Hex(0xFFFFFF));
    c.Fill(Box(9.5f, 15, 20.5f, 25, 4.5f), Hex(0xFFFFFF));
}
void VehicleIcon(Raster& c, Rgba plate) {
    c.Fill(Box(1.5f, 1.5f, 28.5f, 28.5f, 6), Hex(0xFFFFFF));
    c.Fill(Box(3, 3, 27, 27, 5), plate);
    c.Fill(Box(9, 8, 21, 15, 2.5f), Hex(0xFFFFFF));
    c.Fill(Box(6, 13, 24, 20, 2.5f), Hex(0xFFFFFF));
    c.Fill(Circle(10, 21, 2.6f), Hex(0x1A1A1A));
    c.Fill(Circle(20, 21, 2.6f), Hex(0x1A1A1A));
}

// A parking entrance seen from a mast: sky, a building with windows, a road in perspective
// with lane marks and parking bays. Muted, with a little sensor noise, like a camera still.
Raster Background(int w, int h) {
    Raster c(w, h, Hex(0x000000));
    const float horizon = h * 0.34f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = y / horizon;
            Rgba sky = Hex(0x8FA3B8);
            sky.r *= 1 - 0.25f * t, sky.g *= 1 - 0.2f * t, sky.b *= 1 - 0.1f * t;
            const float g = (y - horizon) / (h - horizon);
            Rgba ground = Hex(0x4E5256);
            ground.r *= 0.85f + 0.25f * g, ground.g *= 0.85f + 0.25f * g, ground.b *= 0.85f + 0.25f * g;
            c.at(x, y) = y < horizon ? sky : ground;
        }
    // Buildings along the horizon.
    c.Fill(Box(0, horizon - 120, w * 0.42f, horizon), Hex(0x6B6660));
    c.Fill(Box(w * 0.42f, horizon - 80, w * 0.7f, horizon), Hex(0x77716A));
    c.Fill(Box(w * 0.7f, horizon - 140, w * 1.0f, horizon), Hex(0x5F605F));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 3; ++j) {
            const float x0 = 14 + i * 36.0f, y0 = horizon - 108 + j * 34.0f;
            c.Fill(Box(x0, y0, x0 + 22, y0 + 20), Hex((i + j) % 3 ? 0x3E4650 : 0x9AA6A0));
        }
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x0 = w * 0.72f + 10 + i * 32.0f, y0 = horizon - 128 + j * 30.0f;
            c.Fill(Box(x0, y0, x0 + 18, y0 + 16), Hex((i * 3 + j) % 4 ? 0x394049 : 0xA8B0A4));
        }
    c.Fill(Box(w * 0.5f, horizon - 46, w * 0.6f, horizon), Hex(0x2C2F33));  // the gate
    // The road: a lighter band that widens toward the camera, with a dashed centre line.
    const float vx = w * 0.55f;
    auto road = [=](float x, float y) {
        if (y < horizon) return 1.0f;
        const float t = (y - horizon) / (h - horizon);
        const float half = 30 + t * w * 0.45f;
        return std::fabs(x - vx + t * w * 0.1f) - half;
    };
    c.Fill(road, Hex(0x5C5F63));
    for (int k = 0; k < 9; ++k) {
        const float t0 = std::pow((k + 0.0f) / 9, 1.6f), t1 = std::pow((k + 0.45f) / 9, 1.6f);
        const float y0 = horizon + t0 * (h - horizon), y1 = horizon + t1 * (h - horizon);
        c.Fill(Segment(vx - t0 * w * 0.1f, y0, vx - t1 * w * 0.1f, y1, 1 + 3 * t1), Hex(0xD8D4C8));
    }
    // Parking bays on the left, their lines converging on the vanishing point.
    for (int k = 0; k < 6; ++k) {
        const float bx = -60 + k * 70.0f;
        c.Fill(Segment(bx, h, vx + (bx - vx) * 0.28f, horizon + 60, 2.0f), Hex(0xC8C6BE));
    }
    c.Fill(Segment(0, horizon + 60, vx - 40, horizon + 60, 1.5f), Hex(0xC8C6BE));
    // A parked car and a bollard, for something to look at.
    c.Fill(Box(70, h * 0.62f, 190, h * 0.74f, 10), Hex(0x3A4D66));
    c.Fill(Box(90, h * 0.57f, 170, h * 0.64f, 8), Hex(0x32445A));
    c.Fill(Box(w * 0.86f, h * 0.55f, w * 0.86f + 10, h * 0.68f, 3), Hex(0xB89B3A));
    // Sensor noise from a fixed seed, so the picture is the same on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const float n = ((seed >> 24) / 255.0f - 0.5f) * 0.05f;
            Rgba& p = c.at(x, y);
            p.r += n, p.g += n, p.b += n;
        }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: olvane-sample-art DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir + "/icons", ec);
    struct Icon {
        const char* name;
        void (*draw)(Raster&, Rgba);
        uint32_t color;
        bool bAlpha;
    };
    // In the image overlay's path order: types 0, 1, 2 of the first set, then of the second.
    const Icon icons[] = {
        {"alarm", AlarmIcon, 0xD8342C, true},
        {"person", PersonIcon, 0x2D6FD2, true},
        {"vehicle", VehicleIcon, 0x2E9A4B, true},
        {"alarm-alt", AlarmIcon, 0xE39B22, true},
        {"person-alt", PersonIcon, 0x7A5BC0, true},
        // Without alpha, so the sample also shows the plain copy of an opaque picture.
        {"vehicle-alt", VehicleIcon, 0x5F6B73, false},
    };
    int status = 0;
    for (const Icon& icon : icons) {
        Raster c(30, 30, icon.bAlpha ? Rgba{} : Hex(0x202326));
        icon.draw(c, Hex(icon.color));
        const std::string path = dir + "/icons/" + icon.name + ".png";
        if (!c.Write(path, icon.bAlpha)) {
            std::fprintf(stderr, "olvane-sample-art: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    if (!Background(704, 576).Write(dir + "/background.png", false)) {
        std::fprintf(stderr, "olvane-sample-art: cannot write %s/background.png\n", dir.c_str());
        status = 1;
    }
    return status;
}
