// The Win32 layer's drawing against a peer in the same run: Cairo on an image surface with the
// same geometry (antialiasing off for shapes, grey for text, as the layer draws), memset for
// fills, and an already decoded picture for icon loads. Each case times both sides in turns
// and prints one line:
//   BENCH|<case>|<ours ns>|ns|<peer>|<peer ns>|<goal: maximum ratio ours/peer>
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <win32/win32.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HostileIcons.h"
#include "PairTiming.h"
#include "host/Surface.h"

namespace {

using pairtiming::Badge;
using pairtiming::Clobber;
using pairtiming::g_filter;
using pairtiming::Report;

// Peak or current resident set in KiB, from /proc/self/status; -1 where it cannot be read.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// A Cairo image surface of the same size, drawing like the layer: no antialiasing for shapes.
struct CairoFrame {
    cairo_surface_t* surface;
    cairo_t* cr;
    CairoFrame(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

constexpr int kIcons = 8;
POINT IconAt(int i, int w, int h) {
    return POINT{(i * 97 + 20) % (w - 40), (i * 61 + 30) % (h - 40)};
}

// The icons of a w x h frame, blended by the layer and by Cairo.
void DrawIcons(HDC frame, HDC icon, int w, int h) {
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int i = 0; i < kIcons; ++i) {
        const POINT p = IconAt(i, w, h);
        AlphaBlend(frame, p.x, p.y, 32, 32, icon, 0, 0, 32, 32, bf);
    }
}
void CairoDrawIcons(cairo_t* cr, cairo_surface_t* icon, int w, int h) {
    for (int i = 0; i < kIcons; ++i) {
        const POINT p = IconAt(i, w, h);
        cairo_set_source_surface(cr, icon, p.x, p.y);
        cairo_rectangle(cr, p.x, p.y, 32, 32);
        cairo_fill(cr);
    }
}

// A font of the family at an em size, as the elements ask for one.
LOGFONTW FaceFont(const char* family, int em) {
    LOGFONTW lf{};
    lf.lfHeight = -em;
    for (size_t i = 0; family[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = char16_t(family[i]);
    return lf;
}

void IconCases(int w, int h) {
    const std::vector<uint32_t> badge = Badge();
    host::Surface icon(32, 32), frame(w, h, 0x00203040);
    std::copy(badge.begin(), badge.end(), icon.bits());
    CairoFrame cf(w, h);
    std::vector<uint32_t> cairo_badge(badge);
    cairo_surface_t* cicon = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(cairo_badge.data()), CAIRO_FORMAT_ARGB32, 32, 32, 32 * 4);
    const std::string name = "icons_8x32x32_" + std::to_string(w) + "x" + std::to_string(h);
    Report(
        name.c_str(),
        [&] {
            DrawIcons(frame.dc(), icon.dc(), w, h);
            Clobber();
        },
        "cairo",
        [&] {
            CairoDrawIcons(cf.cr, cicon, w, h);
            cairo_surface_flush(cf.surface);
            Clobber();
        },
        1.0);
    cairo_surface_destroy(cicon);
}

void FillCases(int w, int h) {
    host::Surface frame(w, h);
    HBRUSH brush = CreateSolidBrush(RGB(0x40, 0x30, 0x20));
    const RECT all{0, 0, w, h};
    const std::string name = "fillrect_" + std::to_string(w) + "x" + std::to_string(h);
    Report(
        name.c_str(),
        [&] {
            FillRect(frame.dc(), &all, brush);
            Clobber();
        },
        "memset",
        [&] {
            for (int y = 0; y < h; ++y) std::memset(frame.bits() + ptrdiff_t(y) * w, 0x40, size_t(w) * 4);
            Clobber();
        },
        1.3);
    DeleteObject(brush);
}

// Paths of one pen width stroked through MoveToEx and LineTo (or one Polyline call each, as the
// engine draws), against Cairo's strokes of the same paths with round caps and joins.
void StrokeCase(const std::string& name, int w, int h, int width,
                const std::vector<std::vector<POINT>>& paths, bool polyline = false) {
    host::Surface frame(w, h);
    CairoFrame cairo(w, h);
    HPEN pen = CreatePen(PS_SOLID, width, RGB(250, 10, 20));
    HGDIOBJ old = SelectObject(frame.dc(), pen);
    cairo_set_line_width(cairo.cr, width);
    cairo_set_line_cap(cairo.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cairo.cr, 250 / 255.0, 10 / 255.0, 20 / 255.0);
    Report(
        name.c_str(),
        [&] {
            for (const auto& p : paths) {
                if (polyline) {
                    Polyline(frame.dc(), p.data(), int(p.size()));
                    continue;
                }
                MoveToEx(frame.dc(), p[0].x, p[0].y, nullptr);
                for (size_t k = 1; k < p.size(); ++k) LineTo(frame.dc(), p[k].x, p[k].y);
            }
            Clobber();
        },
        "cairo",
        [&] {
            for (const auto& p : paths) {
                cairo_move_to(cairo.cr, p[0].x + 0.5, p[0].y + 0.5);
                for (size_t k = 1; k < p.size(); ++k) cairo_line_to(cairo.cr, p[k].x + 0.5, p[k].y + 0.5);
                cairo_stroke(cairo.cr);
            }
            cairo_surface_flush(cairo.surface);
            Clobber();
        },
        1.0);
    SelectObject(frame.dc(), old);
    DeleteObject(pen);
}

// 64 long lines across the surface with pens 1, 2, 3 and 9 (steep and shallow, some leaving it).
void LineCases(int w, int h) {
    std::vector<std::vector<POINT>> lines;
    for (int i = 0; i < 64; ++i) {
        const bool steep = i % 2;
        lines.push_back({{steep ? (i * 11) % w : -20, steep ? -20 : (i * 7) % h},
                         {steep ? (i * 17 + w / 2) % w : w + 20, steep ? h + 20 : (i * 13 + h / 2) % h}});
    }
    for (int width : {1, 2, 3, 9})
        StrokeCase(
            "lines_64_pen_" + std::to_string(width) + "_" + std::to_string(w) + "x" + std::to_string(h), w, h,
            width, lines);
}

// What the engine strokes with its two-pixel pens in a frame: 32 closed regions of six points
// (slanted sides of 20 to 90 pixels) and 32 boxes.
void ShortStrokeCases() {
    std::vector<std::vector<POINT>> paths;
    for (int i = 0; i < 32; ++i) {
        const int cx = 50 + (i % 8) * 85, cy = 60 + (i / 8) * 130;
        std::vector<POINT> p;
        for (int k = 0; k < 6; ++k) {
            const double a = k * M_PI / 3 + i * 0.1, r = 20 + (i * 7 + k * 13) % 30;
            p.push_back({LONG(cx + r * std::cos(a)), LONG(cy + r * std::sin(a))});
        }
        p.push_back(p.front());
        paths.push_back(p);
        const int bx = 20 + (i * 41) % 600, by = 20 + (i * 67) % 480;
        paths.push_back({{bx, by}, {bx + 30 + i, by}, {bx + 30 + i, by + 60}, {bx, by + 60}, {bx, by}});
    }
    StrokeCase("strokes_pen_2_regions_32_boxes_32_704x576", 704, 576, 2, paths);
}

// The engine's lines of a typical frame, one Polyline call each: with its two-pixel pens, 16
// object boxes, 8 four-sided regions and 8 direction arrows (a shaft and a two-stroke head); with
// its one-pixel pen, 16 tracks of 25 points a few pixels apart.
void EngineLineCases() {
    std::vector<std::vector<POINT>> wide, tracks;
    for (int i = 0; i < 16; ++i) {
        const int x = 40 + (i % 4) * 160, y = 60 + (i / 4) * 130;
        std::vector<POINT> track;
        for (int k = 0; k < 25; ++k)
            track.push_back(
                {LONG(x + k * (2 + i % 3) + (k * 7) % 3), LONG(y + k * (1 + i % 2) - (k * 5) % 2)});
        tracks.push_back(track);
        const int bx = x + 20, by = y - 40;
        wide.push_back({{bx, by}, {bx + 40 + i, by}, {bx + 40 + i, by + 90}, {bx, by + 90}, {bx, by}});
    }
    for (int r = 0; r < 8; ++r) {
        const int x = 30 + (r % 4) * 170, y = 40 + (r / 4) * 260;
        wide.push_back({{x, y}, {x + 130, y + 10}, {x + 120, y + 170}, {x - 5, y + 160}, {x, y}});
        const int ax = x + 60, ay = y + 70;
        wide.push_back({{ax, ay}, {ax, ay + 70}});
        wide.push_back({{ax, ay + 70}, {ax - 6, ay + 57}});
        wide.push_back({{ax, ay + 70}, {ax + 6, ay + 57}});
    }
    StrokeCase("engine_polylines_pen_2_boxes_16_regions_8_arrows_8_704x576", 704, 576, 2, wide, true);
    StrokeCase("engine_polylines_pen_1_tracks_16x25_704x576", 704, 576, 1, tracks, true);
}

// The icon element's frame: each placed icon loaded, drawn and released, against drawing a
// picture decoded once.
void IconLoadCases() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "olvane-bench-win32";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "badge.png").string();
    const std::vector<uint32_t> badge = Badge();
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = badge[size_t(y * 32 + x)];
            guchar* q = px + y * stride + x * 4;
            q[0] = guchar(p >> 16), q[1] = guchar(p >> 8), q[2] = guchar(p), q[3] = guchar(p >> 24);
        }
    gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
    pairtiming::IconLoadReport("icon_load_draw_32x32", path, 1.2, "icon loaded and drawn every frame, Linux",
                               1.5);
    std::filesystem::remove_all(dir);
}

// Picture files that claim or hold far more pixels than an icon, and a real one at the limit:
// after the first frame each costs one identity read of its file per frame (against that stat
// alone for a refused file, against drawing the decoded picture for a real one); the first
// frame's time and the memory it takes are figures with a largest value.
void HostileIconCases() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "olvane-bench-hostile";
    std::filesystem::create_directories(dir);
    host::Surface frame(704, 576, 0x00203040);
    for (const hostile::Case& c : hostile::Cases()) {
        const std::string name = std::string("hostile_icon_") + c.name;
        if (!std::strstr(name.c_str(), g_filter)) continue;
        const std::string path = (dir / c.name).string();
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        const auto frame_of = [&] {
            CImage image;
            if (SUCCEEDED(image.Load(path.c_str()))) image.Draw(frame.dc(), 100, 100);
            Clobber();
        };
        std::ofstream("/proc/self/clear_refs").write("5", 1);  // the peak back to the current set
        const long before = StatusKiB("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        frame_of();
        const double first_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const long peak = StatusKiB("VmHWM:");
        std::printf("BENCH|%s_first_frame|%.2f|ms|-|-|<=50\n", name.c_str(), first_ms);
        if (before >= 0 && peak >= 0)
            std::printf("BENCH|%s_first_frame_memory|%.1f|MB|-|-|<=64\n", name.c_str(),
                        double(peak - before) / 1024);
        CImage decoded;
        decoded.Load(path.c_str());
        if (decoded.IsNull())
            Report((name + "_per_frame").c_str(), frame_of, "stat",
                   [&] {
                       struct stat st {};
                       ::stat(path.c_str(), &st);
                       Clobber();
                   },
                   1.5);
        else
            Report((name + "_per_frame").c_str(), frame_of, "decoded_draw",
                   [&] {
                       decoded.Draw(frame.dc(), 100, 100);
                       Clobber();
                   },
                   1.5);
    }
    std::filesystem::remove_all(dir);
}

// The file fontconfig picks for a family, for Cairo to render the same face.
std::string FontFile(const char* family) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, pat, &r);
    std::string file;
    FcChar8* f = nullptr;
    if (m && FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return file;
}

// A face of a family set on a Cairo context at an em size, grey antialiasing, as the layer
// renders it.
struct CairoFace {
    FT_Face face = nullptr;
    cairo_font_face_t* cface = nullptr;
    CairoFace(FT_Library ft, const char* family, cairo_t* cr, int em) {
        FT_New_Face(ft, FontFile(family).c_str(), 0, &face);
        cface = cairo_ft_font_face_create_for_ft_face(face, 0);
        cairo_set_font_face(cr, cface);
        cairo_set_font_size(cr, em);
        cairo_font_options_t* opt = cairo_font_options_create();
        cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, opt);
        cairo_font_options_destroy(opt);
    }
    ~CairoFace() {
        cairo_font_face_destroy(cface);
        FT_Done_Face(face);
    }
    CairoFace(const CairoFace&) = delete;
    CairoFace& operator=(const CairoFace&) = delete;
};

constexpr int kLabelEm = 16;

// Labels as the elements draw them (`draw` makes a font, selects it, draws one label at a point
// and deletes the font), transparent, against Cairo showing the same UTF-8 text with the same
// face and size.
void LabelCase(const char* name, const char* family, const std::string& utf8, int labels, FT_Library ft,
               const std::function<void(HDC, int, int)>& draw) {
    host::Surface frame(704, 576, 0x00203040);
    SetBkMode(frame.dc(), TRANSPARENT);
    SetTextColor(frame.dc(), RGB(255, 255, 0));
    CairoFrame cf(704, 576);
    const CairoFace face(ft, family, cf.cr, kLabelEm);
    cairo_set_source_rgb(cf.cr, 1, 1, 0);
    Report(
        name,
        [&] {
            for (int i = 0; i < labels; ++i) draw(frame.dc(), 10 + (i * 37) % 300, 10 + (i * 53) % 540);
            Clobber();
        },
        "cairo_show_text",
        [&] {
            for (int i = 0; i < labels; ++i) {
                cairo_move_to(cf.cr, 10 + (i * 37) % 300, 10 + (i * 53) % 540 + kLabelEm);
                cairo_show_text(cf.cr, utf8.c_str());
            }
            cairo_surface_flush(cf.surface);
            Clobber();
        },
        1.0);
}

// UTF-16 text through TextOutW.
void WideLabelCase(const char* name, const char* family, const std::u16string& text, int labels,
                   FT_Library ft) {
    LOGFONTW lf = FaceFont(family, kLabelEm);
    lf.lfWeight = FW_NORMAL;
    const int ulen =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(ulen), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), ulen, nullptr, nullptr);
    LabelCase(name, family, utf8, labels, ft, [&](HDC dc, int x, int y) {
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TextOutW(dc, x, y, text.data(), int(text.size()));
        SelectObject(dc, old);
        DeleteObject(font);
    });
}

// The info text's way: GBK bytes through TextOutA, converted on every call.
void AnsiLabelCase(FT_Library ft) {
    LOGFONTA lf{};
    lf.lfHeight = -kLabelEm;
    std::strcpy(lf.lfFaceName, "WenQuanYi Micro Hei");
    const char gbk[] = "\xB6\xAB\xC3\xC5\xC8\xCB\xCA\xFD\xA1\xD6\x33\x37";  // 东门人数≈37
    LabelCase("labels_200_cjk_ansi", lf.lfFaceName, "东门人数≈37", 200, ft, [&](HDC dc, int x, int y) {
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TextOutA(dc, x, y, gbk, int(sizeof gbk - 1));
        SelectObject(dc, old);
        DeleteObject(font);
    });
}

// A frame of n distinct labels (a font made, selected and deleted for each, as the elements do),
// drawn frame after frame: the cost per label at 64 and 256 distinct labels against the cost at
// 32. Every count draws on the same 32 spots, so that the surface memory a frame touches is the
// same and the ratio is the cost of serving more distinct texts.
void DistinctLabelCases() {
    host::Surface frame(704, 576, 0x00203040);
    SetBkMode(frame.dc(), TRANSPARENT);
    SetTextColor(frame.dc(), RGB(255, 255, 255));
    const LOGFONTW lf = FaceFont("DejaVu Sans", kLabelEm);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 256; ++i) {
        // All of one length ("Zone 007: 49"), so that every count draws as many characters a label.
        char s[16];
        std::snprintf(s, sizeof s, "Zone %03d: %02d", i, i * 7 % 100);
        texts.emplace_back(s, s + std::strlen(s));
    }
    const auto labels = [&](int n) {
        return [&, n] {
            for (int i = 0; i < n; ++i) {
                HFONT font = CreateFontIndirectW(&lf);
                HGDIOBJ old = SelectObject(frame.dc(), font);
                const std::u16string& t = texts[size_t(i)];
                const int spot = i % 32;
                TextOutW(frame.dc(), 10 + (spot * 37) % 560, 10 + (spot * 53) % 540, t.data(), int(t.size()));
                SelectObject(frame.dc(), old);
                DeleteObject(font);
            }
            Clobber();
        };
    };
    for (int n : {64, 256}) {
        const std::string name = "label per label, " + std::to_string(n) + " distinct labels a frame";
        Report(name.c_str(), labels(n), "at 32 distinct labels", labels(32), n == 256 ? 1.1 : 0, n, 32);
    }
}

// One label wholly on a surface wide enough for it, against Cairo showing the same text: the cost
// of long visible text, every glyph blended.
void VisibleLabelCases(FT_Library ft) {
    const std::u16string latin = u"The quick brown fox jumps over the lazy dog 0123456789. ";
    const LOGFONTW lf = FaceFont("DejaVu Sans", kLabelEm);
    for (size_t len : {128, 512}) {
        std::u16string t;
        while (t.size() < len) t += latin;
        t.resize(len);
        const std::string utf8(t.begin(), t.end());
        const int w = int(len) * kLabelEm * 2 / 3 + 64, h = 2 * kLabelEm;
        host::Surface frame(w, h, 0x00203040);
        SetBkMode(frame.dc(), TRANSPARENT);
        SetTextColor(frame.dc(), RGB(255, 255, 0));
        CairoFrame cf(w, h);
        const CairoFace face(ft, "DejaVu Sans", cf.cr, kLabelEm);
        cairo_set_source_rgb(cf.cr, 1, 1, 0);
        const std::string name = "visible_label_latin_len" + std::to_string(len);
        Report(
            name.c_str(),
            [&] {
                HFONT font = CreateFontIndirectW(&lf);
                HGDIOBJ old = SelectObject(frame.dc(), font);
                TextOutW(frame.dc(), 4, 4, t.data(), int(t.size()));
                SelectObject(frame.dc(), old);
                DeleteObject(font);
                Clobber();
            },
            "cairo_show_text",
            [&] {
                cairo_move_to(cf.cr, 4, 4 + kLabelEm);
                cairo_show_text(cf.cr, utf8.c_str());
                cairo_surface_flush(cf.surface);
                Clobber();
            },
            len == 512 ? 0.7 : 1.0);
    }
}

void LabelCases() {
    FT_Library ft = nullptr;
    FT_Init_FreeType(&ft);
    WideLabelCase("labels_200_latin", "DejaVu Sans", u"Entrance 2: 14", 200, ft);
    WideLabelCase("labels_200_cjk", "WenQuanYi Micro Hei", u"东门人数总人数≈37", 200, ft);
    AnsiLabelCase(ft);
    const std::u16string latin = u"The quick brown fox jumps over the lazy dog 0123456789. ";
    for (size_t len : {8, 64, 512}) {
        std::u16string t;
        while (t.size() < len) t += latin;
        t.resize(len);
        const std::string name = "label_latin_len" + std::to_string(len);
        WideLabelCase(name.c_str(), "DejaVu Sans", t, 1, ft);
    }
    VisibleLabelCases(ft);
    FT_Done_FreeType(ft);
}

// A pen and a font made, selected, put back and deleted, as the elements do for every outline
// and label, against one look-up in a hash table of 64 font-sized keys (what finding a cached
// realisation costs at the least).
void ObjectCases() {
    host::Surface frame(64, 64);
    std::unordered_map<std::string, int> realised;
    for (int i = 0; i < 64; ++i) realised.emplace("DejaVu Sans\x1f-16,0,0,0," + std::to_string(i), i);
    const std::string probe = "DejaVu Sans\x1f-16,0,0,0,37";
    volatile int sink = 0;
    const auto lookup = [&] {
        auto it = realised.find(probe);
        sink = sink + (it == realised.end() ? 0 : it->second);
        Clobber();
    };
    Report(
        "pen_create_select_delete",
        [&] {
            HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 128, 0));
            HGDIOBJ old = SelectObject(frame.dc(), pen);
            SelectObject(frame.dc(), old);
            DeleteObject(pen);
            Clobber();
        },
        "hash_lookup", lookup, 4.0);
    const LOGFONTW lf = FaceFont("DejaVu Sans", 16);
    HFONT warm = CreateFontIndirectW(&lf);  // realised once, as by the first label
    HGDIOBJ was = SelectObject(frame.dc(), warm);
    TextOutW(frame.dc(), 0, 0, u"A", 1);
    SelectObject(frame.dc(), was);
    DeleteObject(warm);
    Report(
        "font_create_select_delete",
        [&] {
            HFONT font = CreateFontIndirectW(&lf);
            HGDIOBJ old = SelectObject(frame.dc(), font);
            SelectObject(frame.dc(), old);
            DeleteObject(font);
            Clobber();
        },
        "hash_lookup", lookup, 4.0);
}

// ---- the busy frame: what the painter's elements draw in one frame, alone and together
// Geometry in a 1000 x 1000 space, scaled to the frame.
struct Geometry {
    int w, h;
    int X(int v) const { return v * w / 1000; }
    int Y(int v) const { return v * h / 1000; }
};

// Each element kind as the Win32 layer draws it (a pen or font made per item, as the elements do)
// and as Cairo draws the same shapes on an image surface without antialiasing.
class BusyFrame {
public:
    BusyFrame(int w, int h, FT_Library ft)
        : m_g{w, h},
          m_frame(w, h, 0x00203040),
          m_cairo(w, h),
          m_face(ft, "DejaVu Sans", m_cairo.cr, kEm),
          m_badge(Badge()),
          m_icon(32, 32) {
        std::copy(m_badge.begin(), m_badge.end(), m_icon.bits());
        SetBkMode(m_frame.dc(), TRANSPARENT);
        m_cicon = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_badge.data()),
                                                      CAIRO_FORMAT_ARGB32, 32, 32, 32 * 4);
    }
    ~BusyFrame() { cairo_surface_destroy(m_cicon); }

    // 64 four-point outlines with pen 1 and a caption each.
    void Outlines() {
        for (int i = 0; i < 64; ++i) {
            POINT p[4];
            Outline(i, p);
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
            HGDIOBJ old = SelectObject(dc(), pen);
            MoveToEx(dc(), p[0].x, p[0].y, nullptr);
            for (int k = 1; k < 4; ++k) LineTo(dc(), p[k].x, p[k].y);
            LineTo(dc(), p[0].x, p[0].y);
            SelectObject(dc(), old);
            DeleteObject(pen);
            Label(p[0].x, p[0].y - kEm - 2, u"Zone 12", RGB(255, 255, 255));
        }
    }
    void CairoOutlines() {
        cairo_t* cr = m_cairo.cr;
        for (int i = 0; i < 64; ++i) {
            POINT p[4];
            Outline(i, p);
            cairo_set_source_rgb(cr, 0, 1, 0);
            cairo_set_line_width(cr, 1);
            cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
            for (int k = 1; k < 4; ++k) cairo_line_to(cr, p[k].x + 0.5, p[k].y + 0.5);
            cairo_close_path(cr);
            cairo_stroke(cr);
            CairoLabel(p[0].x, p[0].y - kEm - 2, "Zone 12");
        }
    }
    // 64 eight-point polylines, half with pen 1 and half with pen 3.
    void Polylines() {
        for (int i = 0; i < 64; ++i) {
            POINT p[8];
            Polyline8(i, p);
            HPEN pen = CreatePen(PS_SOLID, i % 2 ? 3 : 1, RGB(255, 128, 0));
            HGDIOBJ old = SelectObject(dc(), pen);
            MoveToEx(dc(), p[0].x, p[0].y, nullptr);
            for (int k = 1; k < 8; ++k) LineTo(dc(), p[k].x, p[k].y);
            SelectObject(dc(), old);
            DeleteObject(pen);
        }
    }
    void CairoPolylines() {
        cairo_t* cr = m_cairo.cr;
        cairo_set_source_rgb(cr, 1, 0.5, 0);
        for (int i = 0; i < 64; ++i) {
            POINT p[8];
            Polyline8(i, p);
            cairo_set_line_width(cr, i % 2 ? 3 : 1);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
            for (int k = 1; k < 8; ++k) cairo_line_to(cr, p[k].x + 0.5, p[k].y + 0.5);
            cairo_stroke(cr);
        }
    }
    void OneLabel() { Label(m_g.X(40), m_g.Y(40), u"Camera 2 - north gate", RGB(255, 255, 0)); }
    void CairoOneLabel() { CairoLabel(m_g.X(40), m_g.Y(40), "Camera 2 - north gate"); }
    // The marked point: a 6 x 6 box with a pen as wide as the font size.
    void Ring() {
        HPEN pen = CreatePen(PS_SOLID, kEm, RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc(), pen);
        HGDIOBJ old_brush = SelectObject(dc(), GetStockObject(NULL_BRUSH));
        const int x = m_g.X(500), y = m_g.Y(500);
        Ellipse(dc(), x - 3, y - 3, x + 3, y + 3);
        SelectObject(dc(), old_brush);
        SelectObject(dc(), old);
        DeleteObject(pen);
    }
    void CairoRing() {
        cairo_t* cr = m_cairo.cr;
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, kEm);
        cairo_arc(cr, m_g.X(500), m_g.Y(500), 3, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    void Icons() { DrawIcons(dc(), m_icon.dc(), m_g.w, m_g.h); }
    void CairoIcons() { CairoDrawIcons(m_cairo.cr, m_cicon, m_g.w, m_g.h); }
    void All() {
        Polylines();
        Outlines();
        OneLabel();
        Ring();
        Icons();
        Clobber();
    }
    void CairoAll() {
        CairoPolylines();
        CairoOutlines();
        CairoOneLabel();
        CairoRing();
        CairoIcons();
        cairo_surface_flush(m_cairo.surface);
        Clobber();
    }

private:
    static constexpr int kEm = 16;
    HDC dc() const { return m_frame.dc(); }
    void Outline(int i, POINT* p) const {
        const int cx = 60 + (i % 8) * 115, cy = 80 + (i / 8) * 110;
        p[0] = {m_g.X(cx - 40), m_g.Y(cy - 30)};
        p[1] = {m_g.X(cx + 45), m_g.Y(cy - 25)};
        p[2] = {m_g.X(cx + 35), m_g.Y(cy + 35)};
        p[3] = {m_g.X(cx - 45), m_g.Y(cy + 30)};
    }
    void Polyline8(int i, POINT* p) const {
        for (int k = 0; k < 8; ++k)
            p[k] = {m_g.X((i * 37 + k * 113) % 1000), m_g.Y((i * 71 + k * k * 29 + (k % 2) * 150) % 1000)};
    }
    void Label(int x, int y, const std::u16string& text, COLORREF color) {
        const LOGFONTW lf = FaceFont("DejaVu Sans", kEm);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc(), font);
        SetTextColor(dc(), color);
        TextOutW(dc(), x, y, text.data(), int(text.size()));
        SelectObject(dc(), old);
        DeleteObject(font);
    }
    void CairoLabel(int x, int y, const char* text) {
        cairo_set_source_rgb(m_cairo.cr, 1, 1, 1);
        cairo_move_to(m_cairo.cr, x, y + kEm);
        cairo_show_text(m_cairo.cr, text);
    }

    Geometry m_g;
    host::Surface m_frame;
    CairoFrame m_cairo;
    CairoFace m_face;
    std::vector<uint32_t> m_badge;
    host::Surface m_icon;
    cairo_surface_t* m_cicon = nullptr;
};

void BusyCases(int w, int h) {
    FT_Library ft = nullptr;
    FT_Init_FreeType(&ft);
    {
        BusyFrame f(w, h, ft);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        Report(("busy_frame_" + size).c_str(), [&] { f.All(); }, "cairo", [&] { f.CairoAll(); }, 0.5);
        if (w == 704) {
            const struct {
                const char* name;
                void (BusyFrame::*ours)();
                void (BusyFrame::*peer)();
            } kinds[] = {
                {"outlines_64_captioned", &BusyFrame::Outlines, &BusyFrame::CairoOutlines},
                {"polylines_64_pens_1_3", &BusyFrame::Polylines, &BusyFrame::CairoPolylines},
                {"label_1", &BusyFrame::OneLabel, &BusyFrame::CairoOneLabel},
                {"ring_pen_16", &BusyFrame::Ring, &BusyFrame::CairoRing},
                {"icons_8", &BusyFrame::Icons, &BusyFrame::CairoIcons},
            };
            for (const auto& k : kinds)
                Report(("element_" + std::string(k.name) + "_" + size).c_str(),
                       [&] {
                           (f.*k.ours)();
                           Clobber();
                       },
                       "cairo", [&] { (f.*k.peer)(); }, 1.0);
        }
    }
    FT_Done_FreeType(ft);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_filter = argv[1];
    // The frame sizes measured: 4CIF and full HD.
    const SIZE sizes[] = {{704, 576}, {1920, 1080}};
    for (const SIZE& s : sizes) BusyCases(s.cx, s.cy);
    for (const SIZE& s : sizes) IconCases(s.cx, s.cy);
    IconLoadCases();
    HostileIconCases();
    for (const SIZE& s : sizes) FillCases(s.cx, s.cy);
    LineCases(1920, 1080);
    ShortStrokeCases();
    EngineLineCases();
    LabelCases();
    DistinctLabelCases();
    ObjectCases();
    return 0;
}
