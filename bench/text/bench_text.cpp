// A label per frame through the Win32 layer. The overlay elements create a font for every
// label they draw and delete it afterwards; the layer caches realised fonts and glyphs so that
// this stays cheap. Peers in the same process: the same text with the font kept selected, a
// first-time realisation (a face name the caches have not seen lately), and a memset clear of
// the same frame.
#include <win32/win32.h>

#include <cstring>
#include <string>

#include "BenchTable.h"
#include "host/Surface.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;

// A frame surface set up for labels: transparent background, yellow text.
struct Frame : host::Surface {
    Frame() : host::Surface(kWidth, kHeight) {
        SetBkMode(dc(), TRANSPARENT);
        SetTextColor(dc(), RGB(255, 255, 0));
    }
};

// Arg 0: a Latin label from the default face; arg 1: a crowd label through the CJK fallback.
const char16_t* Label(int64_t which) {
    return which == 0 ? u"Entrance 2: 14" : u"总人数≈37";
}

LOGFONTW Font() {
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    return lf;
}

// What the overlay elements do for every label: a font made, selected, drawn with, deleted.
void DrawWithOwnFont(HDC dc, const LOGFONTW& lf, const char16_t* text, int len) {
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, 100, 100, text, len);
    SelectObject(dc, old);
    DeleteObject(font);
}

void BM_LabelWithFontPerCall(benchmark::State& state) {
    Frame f;
    const char16_t* text = Label(state.range(0));
    const int len = int(std::char_traits<char16_t>::length(text));
    const LOGFONTW lf = Font();
    for (auto _ : state) {
        DrawWithOwnFont(f.dc(), lf, text, len);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LabelWithFontPerCall)->Arg(0)->Arg(1);

void BM_LabelWithFontKeptSelected(benchmark::State& state) {
    Frame f;
    const char16_t* text = Label(state.range(0));
    const int len = int(std::char_traits<char16_t>::length(text));
    const LOGFONTW lf = Font();
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(f.dc(), font);
    for (auto _ : state) {
        TextOutW(f.dc(), 100, 100, text, len);
        benchmark::ClobberMemory();
    }
    SelectObject(f.dc(), old);
    DeleteObject(font);
}
BENCHMARK(BM_LabelWithFontKeptSelected)->Arg(0)->Arg(1);

// Every call names a face the layer has not realised lately (more names than it keeps), so
// each one matches with fontconfig, opens the faces and renders the glyphs afresh.
void BM_LabelWithFontFirstUse(benchmark::State& state) {
    Frame f;
    const char16_t* text = Label(state.range(0));
    const int len = int(std::char_traits<char16_t>::length(text));
    LOGFONTW lf = Font();
    unsigned n = 0;
    for (auto _ : state) {
        const std::u16string name = u"Unseen " + std::u16string(1, char16_t(u'A' + n % 26)) +
                                    std::u16string(1, char16_t(u'A' + (n / 26) % 26));
        ++n;
        std::memcpy(lf.lfFaceName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        DrawWithOwnFont(f.dc(), lf, text, len);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LabelWithFontFirstUse)->Arg(0)->Arg(1);

void BM_FrameClear(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        std::memset(f.bits(), 0, size_t(kWidth) * kHeight * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameClear);

}  // namespace

int main(int argc, char** argv) {
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    benchtable::PrintRows(
        collector, {
                       {"label with its own font per call, Latin", "BM_LabelWithFontPerCall/0",
                        "font kept selected", "BM_LabelWithFontKeptSelected/0", 0},
                       {"label with its own font per call, CJK fallback", "BM_LabelWithFontPerCall/1",
                        "font kept selected", "BM_LabelWithFontKeptSelected/1", 0},
                       {"label with a font seen for the first time, Latin", "BM_LabelWithFontFirstUse/0",
                        "font kept selected", "BM_LabelWithFontKeptSelected/0", 0},
                   });
    return 0;
}
