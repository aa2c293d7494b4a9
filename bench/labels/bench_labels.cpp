// Very large labels: 60 or 199 distinct Chinese characters at the height a font size of 700 asks
// for (2,187 pixels), each glyph megabytes of coverage, drawn as the overlay elements draw (a font
// made, selected, drawn with and deleted) where none of it reaches the surface and where its
// first glyph does. A frame's text costs what it paints: off the surface such a label costs
// about what an ordinary label does. The peer, in the same process: a 14-character Latin label
// at 16 pixels on the surface.
#include <win32/win32.h>

#include <string>

#include "BenchTable.h"
#include "host/Surface.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr LONG kLargeHeight = -(700 * 3200 / 1024);

std::u16string Chinese(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += char16_t(0x4e00 + 37 * i);
    return text;
}

void Draw(HDC dc, LONG height, int x, int y, const std::u16string& text) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfCharSet = GB2312_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, x, y, text.data(), int(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
}

// Arg: the number of distinct characters.
void BM_LargeLabelOffTheSurface(benchmark::State& state) {
    host::Surface s(kWidth, kHeight);
    const std::u16string text = Chinese(int(state.range(0)));
    for (auto _ : state) {
        Draw(s.dc(), kLargeHeight, -500000, 100, text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LargeLabelOffTheSurface)->Arg(60)->Arg(199);

void BM_LargeLabelReachingIn(benchmark::State& state) {
    host::Surface s(kWidth, kHeight);
    const std::u16string text = Chinese(int(state.range(0)));
    for (auto _ : state) {
        Draw(s.dc(), kLargeHeight, 0, -1200, text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LargeLabelReachingIn)->Arg(60)->Arg(199);

void BM_OrdinaryLabel(benchmark::State& state) {
    host::Surface s(kWidth, kHeight);
    const std::u16string text = u"Entrance 2: 14";
    for (auto _ : state) {
        Draw(s.dc(), -16, 100, 100, text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OrdinaryLabel);

}  // namespace

int main(int argc, char** argv) {
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    benchtable::PrintRows(collector,
                          {
                              {"label of 60 large Chinese characters off the surface",
                               "BM_LargeLabelOffTheSurface/60", "ordinary label", "BM_OrdinaryLabel", 3},
                              {"label of 199 large Chinese characters off the surface",
                               "BM_LargeLabelOffTheSurface/199", "ordinary label", "BM_OrdinaryLabel", 5},
                              {"label of 60 large Chinese characters, its first glyph on the surface",
                               "BM_LargeLabelReachingIn/60", "ordinary label", "BM_OrdinaryLabel", 0},
                          });
    return 0;
}
