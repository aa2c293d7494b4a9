// olvane-framediff: replays a scenario on Linux, frame by frame against the frames another
// replay wrote (the same scenario under Wine, drawn by the real GDI), and tells per frame which
// share of the pixels differ and, overall, which kind of drawing the differences lie in.
//   olvane-framediff SCENARIO OTHER_DIR [--background IMAGE]
// Each pixel is put down to the last drawing call of the frame whose box covers it (the Linux
// layer's draw log): text, lines, rings (ellipses), icons (blits), or nothing drawn there.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Options.h"
#include "Picture.h"
#include "Replayer.h"
#include "scenario/Scenario.h"
#include "win32/win32.h"

namespace {

// The order is shared with kKindNames and with the arrays in Totals, which a kind indexes
// directly. kKinds is the count and has to stay last; a new kind goes before it and needs its name
// at the same position.
enum Kind { kNone, kText, kLines, kRings, kIcons, kKinds };
const char* const kKindNames[kKinds] = {"nothing drawn", "text", "lines", "rings", "icons"};

// Serves for one frame and for the whole run. Every pixel has exactly one kind, so covered adds up
// to nPixels, and differ[k] never exceeds covered[k].
struct Totals {
    long long nPixels = 0;
    std::array<long long, kKinds> differ{};
    std::array<long long, kKinds> covered{};
};

// The kind of the last call covering each pixel, from the frame's draw log.
std::vector<unsigned char> KindMap(const std::vector<DrawLogEntry>& log, int w, int h) {
    std::vector<unsigned char> map(size_t(w) * h, kNone);
    auto paint = [&](long long x0, long long y0, long long x1, long long y1, Kind kind) {
        // Boxes are half-open and clipped to the frame, so one lying wholly outside gives an empty
        // loop instead of an index out of range. A later box overwrites an earlier one, which is
        // what makes the last call win.
        x0 = std::max(0LL, x0), y0 = std::max(0LL, y0), x1 = std::min<long long>(w, x1),
        y1 = std::min<long long>(h, y1);
        for (long long y = y0; y < y1; ++y)
            for (long long x = x0; x < x1; ++x) map[size_t(y) * w + x] = kind;
    };
    // The current position as MoveToEx and LineTo leave it; the log gives a line only its end
    // point. It starts at (0,0) for each frame.
    long long cx = 0, cy = 0;
    for (const DrawLogEntry& e : log) {
        // Half the pen's width plus two pixels of margin: width 5 gives 4, while widths 0 and 1
        // both give 2.
        const long long pad = std::max(1, e.penWidth) / 2 + 2;
        const auto& a = e.args;
        if (e.call == "MoveToEx" && a.size() >= 2) {
            cx = a[0], cy = a[1];
        } else if (e.call == "LineTo" && a.size() >= 2) {
            // A box per short stretch of the segment, so a slanted line does not claim its square.
            const long long steps =
                std::max<long long>(1, std::max(std::llabs(a[0] - cx), std::llabs(a[1] - cy)) / 8);
            // Both ends get a box. A line from (0,0) to (80,40) takes 80 / 8 = 10 steps, so 11
            // boxes, each 8 pixels right of and 4 below the one before.
            for (long long i = 0; i <= steps; ++i) {
                // Multiplying before dividing makes the last step land exactly on the end point.
                const long long x = cx + (a[0] - cx) * i / steps, y = cy + (a[1] - cy) * i / steps;
                paint(x - pad - 4, y - pad - 4, x + pad + 5, y + pad + 5, kLines);
            }
            // The next LineTo of a polyline goes on from here.
            cx = a[0], cy = a[1];
        } else if ((e.call == "Ellipse" || e.call == "Rectangle") && a.size() >= 4) {
            // The box with its whole inside is claimed, not just the outline. Rectangles count as
            // lines.
            paint(a[0] - pad, a[1] - pad, a[2] + pad, a[3] + pad, e.call == "Ellipse" ? kRings : kLines);
        } else if ((e.call == "TextOutW" || e.call == "TextOutA") && a.size() >= 3) {
            // An estimate, not a measurement: each character gets a square cell. Font height -16
            // gives 16 * 5 / 4 + 2 = 22, so ten characters claim about 220 by 22 pixels. The
            // height may be negative, hence abs.
            const long long cell = std::max(1, std::abs(e.fontHeight)) * 5 / 4 + 2;
            paint(a[0] - 2, a[1] - 2, a[0] + a[2] * cell, a[1] + cell, kText);
        } else if ((e.call == "AlphaBlend" || e.call == "StretchBlt" || e.call == "BitBlt") &&
                   a.size() >= 4) {
            paint(a[0], a[1], a[0] + a[2], a[1] + a[3], kIcons);
        }
    }
    return map;
}

// BeforeFrame switches on the draw log that AfterFrame reads to sort the frame's pixels into
// kinds. Totals build up over the frames, so Report makes sense only once the replay has ended.
class Comparer : public replay::FrameObserver {
public:
    explicit Comparer(std::string strOther) : m_strOther(std::move(strOther)) {}
    void BeforeFrame(int, HDC hDC) override { HostEnableDrawLog(hDC, true); }
    void AfterFrame(int, HDC hDC, const std::string& strPath) override {
        const std::vector<DrawLogEntry> log = HostGetDrawLog(hDC);
        HostEnableDrawLog(hDC, false);
        // A frame without a path has no counterpart to look for; it is neither counted nor
        // reported missing.
        if (strPath.empty()) return;
        // Frames are paired by file name alone, so both replays must name them alike.
        const std::string name = std::filesystem::path(strPath).filename().string();
        replay::Picture other;
        BITMAP bm{};
        HGDIOBJ hBitmap = GetCurrentObject(hDC, OBJ_BITMAP);
        if (!GetObjectW(hBitmap, sizeof bm, &bm) || !bm.bmBits) return;
        if (!replay::LoadPicture(m_strOther + "/" + name, other) || other.nWidth != bm.bmWidth ||
            other.nHeight != bm.bmHeight) {
            std::printf("%-20s  missing or of another size in %s\n", name.c_str(), m_strOther.c_str());
            // The run goes on with the next frame, but Report will return 1.
            m_bMissing = true;
            return;
        }
        const int w = bm.bmWidth, h = bm.bmHeight;
        const auto* ours = static_cast<const uint32_t*>(bm.bmBits);
        const std::vector<unsigned char> kinds = KindMap(log, w, h);
        Totals frame;
        frame.nPixels = (long long)w * h;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            ++frame.covered[kinds[i]];
            // The top byte is masked off because it holds no color. There is no tolerance: one
            // level in one channel makes the pixel differ.
            if ((ours[i] & 0xFFFFFF) != (other.pixels[i] & 0xFFFFFF)) ++frame.differ[kinds[i]];
        }
        long long n = 0;
        for (long long d : frame.differ) n += d;
        std::printf("%-20s  %6.2f%% of the pixels differ\n", name.c_str(), 100.0 * n / frame.nPixels);
        m_total.nPixels += frame.nPixels;
        for (int k = 0; k < kKinds; ++k)
            m_total.differ[k] += frame.differ[k], m_total.covered[k] += frame.covered[k];
        ++m_nFrames;
    }
    // The result is the program's exit status. Differing pixels do not affect it; only a missing
    // counterpart or a run without compared frames gives 1.
    int Report() const {
        long long n = 0;
        for (long long d : m_total.differ) n += d;
        if (m_nFrames == 0) {
            std::printf("no frames compared\n");
            return 1;
        }
        std::printf("\n%d frames: %.2f%% of all pixels differ\n", m_nFrames,
                    100.0 * n / std::max(1LL, m_total.nPixels));
        // Sorting indices rather than counts keeps each kind's name, differ and covered together.
        std::array<int, kKinds> order{};
        for (int k = 0; k < kKinds; ++k) order[k] = k;
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return m_total.differ[a] > m_total.differ[b]; });
        std::printf("%-14s %14s %16s %18s\n", "where", "of the diffs", "pixels there", "of those differ");
        // The two percentages have different bases. With 200 differing pixels, 150 of them in text
        // that covers 1000, text shows 75.0% of the diffs and 15.00% of its own pixels. The max
        // calls avoid dividing by zero when nothing differs or a kind is absent.
        for (int k : order)
            std::printf("%-14s %13.1f%% %16lld %17.2f%%\n", kKindNames[k],
                        100.0 * m_total.differ[k] / std::max(1LL, n), m_total.covered[k],
                        100.0 * m_total.differ[k] / std::max(1LL, m_total.covered[k]));
        return m_bMissing ? 1 : 0;
    }

private:
    std::string m_strOther;
    Totals m_total;
    int m_nFrames = 0;
    bool m_bMissing = false;
};

}  // namespace

int main(int argc, char** argv) {
    // The background is accepted only as the last two arguments, after both names.
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--background")) {
        std::fprintf(stderr, "usage: olvane-framediff SCENARIO OTHER_FRAMES_DIR [--background IMAGE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "olvane-framediff: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    scenario::Scenario scenario;
    scenario::ReadError error;
    if (!scenario::ReadScenario(text, std::filesystem::path(argv[1]).parent_path().string(), scenario,
                                error)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.nLine, error.strMessage.c_str());
        return 1;
    }
    replay::Picture background;
    if (argc == 5 && !replay::LoadPicture(argv[4], background)) {
        std::fprintf(stderr, "olvane-framediff: cannot read the background %s\n", argv[4]);
        return 2;
    }
    // Our own frames stay in memory; a scratch folder takes the files the replayer writes.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "olvane-framediff";
    std::filesystem::create_directories(scratch);
    replay::Options options;
    options.strScenario = argv[1];
    options.strOutDir = scratch.string();
    // Declared before the replayer, which gets a plain pointer to it, and so destroyed after it.
    Comparer comparer(argv[2]);
    replay::Replayer replayer(options, background, false);
    replayer.SetObserver(&comparer);
    if (!replayer.Run(scenario, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.nLine, error.strMessage.c_str());
        return 1;
    }
    // With an error code remove_all does not throw, so a failed cleanup leaves the comparison's
    // result standing.
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return comparer.Report();
}
