// Draws one picture through the Win32 layer alone and writes it as a PNG:
//   example_gdi_demo out.png
// Lines of pen widths 1, 3, 5 and 9, an ellipse, English text, Chinese text through TextOutA
// (GBK bytes, the ANSI code page) and TextOutW (UTF-16), and an icon with per-pixel alpha
// blended with AlphaBlend.
#include <win32/win32.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// A 32-bit top-down DIB section selected into a fresh memory DC.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    HGDIOBJ old = nullptr;

    Canvas(int w, int h) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        if (bitmap && dc) old = SelectObject(dc, bitmap);
        bits = static_cast<uint32_t*>(p);
    }
    ~Canvas() {
        if (dc && old) SelectObject(dc, old);
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
    bool ok() const { return dc && bitmap && bits && old; }
};

HFONT MakeFont(int height, int weight, BYTE charset) {
    LOGFONTW lf{};
    lf.lfHeight = height;  // negative: the character height in pixels
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    return CreateFontIndirectW(&lf);  // empty face name: the default sans face
}

// Text in a font made and deleted around the call, as the overlay elements do every frame.
void Label(HDC dc, int x, int y, const WCHAR* text, int height, COLORREF color, int weight = FW_NORMAL) {
    HFONT font = MakeFont(height, weight, DEFAULT_CHARSET);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, color);
    TextOutW(dc, x, y, text, int(std::char_traits<WCHAR>::length(text)));
    SelectObject(dc, old);
    DeleteObject(font);
}

void Line(HDC dc, int width, COLORREF color, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Background(const Canvas& c) {
    // A quiet vertical gradient, like a dim video frame behind the overlay.
    for (int y = 0; y < kHeight; ++y) {
        const double t = double(y) / (kHeight - 1);
        const auto r = uint32_t(28 + 10 * t), g = uint32_t(36 + 14 * t), b = uint32_t(52 + 22 * t);
        for (int x = 0; x < kWidth; ++x) c.bits[y * kWidth + x] = (r << 16) | (g << 8) | b;
    }
    HBRUSH band = CreateSolidBrush(RGB(18, 22, 32));
    const RECT top{0, 0, kWidth, 40};
    FillRect(c.dc, &top, band);
    DeleteObject(band);
}

// A round badge with a soft edge and a white check mark, premultiplied as AlphaBlend wants.
void PaintIcon(const Canvas& icon, int size) {
    const double cx = size / 2.0, cy = size / 2.0, radius = size / 2.0 - 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double a = std::clamp(radius - d + 0.5, 0.0, 1.0);  // anti-aliased rim
            // Orange, a little lighter towards the top-left.
            const double light = 1.0 - 0.25 * ((x + y) / double(2 * size));
            double r = 250 * light, g = 150 * light, b = 30 * light;
            // The check mark: two strokes, distance to each segment under 3.2 pixels.
            auto seg = [&](double ax, double ay, double bx, double by) {
                const double px = x + 0.5 - ax, py = y + 0.5 - ay, vx = bx - ax, vy = by - ay;
                const double t = std::clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0, 1.0);
                return std::hypot(px - t * vx, py - t * vy);
            };
            const double s = size / 64.0;
            const double dm =
                std::min(seg(18 * s, 33 * s, 28 * s, 44 * s), seg(28 * s, 44 * s, 47 * s, 21 * s));
            const double mark = std::clamp(3.6 * s - dm + 0.5, 0.0, 1.0);
            r += (255 - r) * mark;
            g += (255 - g) * mark;
            b += (255 - b) * mark;
            // The badge itself is 85% opaque, so the picture behind it shows through a little.
            a *= 0.85 + 0.15 * mark;
            const auto A = uint32_t(std::lround(255 * a));
            const auto R = uint32_t(std::lround(r * a)), G = uint32_t(std::lround(g * a)),
                       B = uint32_t(std::lround(b * a));
            icon.bits[y * size + x] = (A << 24) | (R << 16) | (G << 8) | B;
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    Canvas c(kWidth, kHeight);
    if (!c.ok()) {
        std::fprintf(stderr, "cannot make a %dx%d surface\n", kWidth, kHeight);
        return 1;
    }
    Background(c);
    SetBkMode(c.dc, TRANSPARENT);
    Label(c.dc, 16, 9, W32_WIDE("Win32 layer on a memory surface"), -18, RGB(235, 240, 250), FW_BOLD);

    // Pens of width 1, 3, 5 and 9, each with its width written beside it.
    const struct {
        int width;
        COLORREF color;
        const WCHAR* name;
    } pens[] = {{1, RGB(120, 220, 255), W32_WIDE("1 px")},
                {3, RGB(110, 230, 140), W32_WIDE("3 px")},
                {5, RGB(255, 214, 90), W32_WIDE("5 px")},
                {9, RGB(255, 110, 110), W32_WIDE("9 px")}};
    for (int i = 0; i < 4; ++i) {
        const int y = 70 + i * 38;
        Line(c.dc, pens[i].width, pens[i].color, 24, y + 14, 170, y);
        Label(c.dc, 184, y - 4, pens[i].name, -14, RGB(200, 208, 222));
    }

    // An outlined ellipse (null brush: the inside stays as it was) around a filled one.
    HGDIOBJ old_brush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    HPEN ring = CreatePen(PS_SOLID, 3, RGB(110, 230, 140));
    HGDIOBJ old_pen = SelectObject(c.dc, ring);
    Ellipse(c.dc, 260, 58, 460, 198);
    SelectObject(c.dc, GetStockObject(DC_PEN));
    SetDCPenColor(c.dc, RGB(90, 170, 255));
    HBRUSH fill = CreateSolidBrush(RGB(36, 70, 120));
    SelectObject(c.dc, fill);
    Ellipse(c.dc, 300, 86, 420, 170);
    SelectObject(c.dc, old_pen);
    SelectObject(c.dc, old_brush);
    DeleteObject(ring);
    DeleteObject(fill);

    // The icon, blended with its own per-pixel alpha: on the ellipse's rim, where the ring and
    // the fill show through its soft, 85% opaque body, and once more, scaled down, at half constant alpha.
    constexpr int kIcon = 64;
    Canvas icon(kIcon, kIcon);
    if (!icon.ok()) return 1;
    PaintIcon(icon, kIcon);
    const BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(c.dc, 388, 50, kIcon, kIcon, icon.dc, 0, 0, kIcon, kIcon, per_pixel);
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    AlphaBlend(c.dc, 412, 244, 40, 40, icon.dc, 0, 0, kIcon, kIcon, half);

    // Chinese text. TextOutA takes bytes in the ANSI code page, 936 (GBK): "东门人数≈12".
    const char gbk_region[] =
        "\xB6\xAB\xC3\xC5\xC8\xCB\xCA\xFD\xA1\xD6"
        "12";
    HFONT cjk = MakeFont(-22, FW_NORMAL, GB2312_CHARSET);
    HGDIOBJ old_font = SelectObject(c.dc, cjk);
    SetTextColor(c.dc, RGB(255, 214, 90));
    TextOutA(c.dc, 24, 228, gbk_region, int(sizeof gbk_region - 1));
    // TextOutW takes UTF-16: "总人数≈37", on an opaque cell this time.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(150, 40, 40));
    SetTextColor(c.dc, RGB(255, 255, 255));
    const WCHAR total[] = W32_WIDE("总人数≈37");
    TextOutW(c.dc, 24, 266, total, int(std::char_traits<WCHAR>::length(total)));
    SetBkMode(c.dc, TRANSPARENT);
    SelectObject(c.dc, old_font);
    DeleteObject(cjk);

    Label(c.dc, 200, 232, W32_WIDE("TextOutA, GBK bytes"), -13, RGB(170, 180, 198));
    Label(c.dc, 200, 270, W32_WIDE("TextOutW, UTF-16"), -13, RGB(170, 180, 198));

    if (!HostWriteDCPng(c.dc, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
