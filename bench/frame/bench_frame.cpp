// One port-frame as a client's player draws it: the plain draw callback through the interface,
// our engine's part and the painter's own elements. Read against:
// - the busy set (64 captioned outlines, 64 polylines, a label, a marked point, 8 icons): the same
//   GDI calls made directly, each label's font and each outline's pen created, selected and
//   deleted, the icons decoded once;
// - the typical set (16 captioned outlines, 16 polylines, a label, a marked point, 4 icons) with
//   engine data (8 rules, 16 tracked objects, a receipt): the same set
//   without engine data.
// The capacity run draws N such ports one after another on one thread, each on its own surface,
// and gives the cost per port-frame, the ports one core draws at 25 frames a second, and how the
// cost per port grows from 1 to 16 ports.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchIcons.h"
#include "BenchTable.h"
#include "PreparedText.h"
#include "component/COlvane.h"
#include "host/Canvas.h"
#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "win32/image.h"
#include "win32/win32.h"

namespace {

struct FrameSize {
    int nWidth, nHeight;
};
constexpr FrameSize kSizes[] = {{704, 576}, {1920, 1080}};

const bench::Icons& SharedIcons() {
    static bench::Icons icons("olvane-bench-frame");
    return icons;
}

// What the client feeds one port's own elements.
struct OverlaySet {
    VKM::TextInfo stuLabel;
    VKM::TextInfo stuPoint;
    std::vector<VKM::LineInfo> vecOutlines;
    std::vector<VKM::PolylineInfo> vecPolylines;
    std::vector<VKM::ImageInfo> vecImages;
};

VKM::TextInfo Label(int nX, int nY, int nFontSize, const std::u16string& strText, bool bMarker) {
    VKM::TextInfo t;
    t.nX = nX;
    t.nY = nY;
    t.nFontSize = nFontSize;
    t.strText = strText;
    t.clrText = RGB(255, 255, 255);
    t.bMarker = bMarker;
    t.bShow = true;
    return t;
}

// nOutlines captioned outlines and nPolylines polylines spread over the frame, a label, a marked
// point and nIcons icons.
OverlaySet MakeSet(FrameSize size, int nOutlines, int nPolylines, int nIcons) {
    OverlaySet set;
    set.stuLabel = Label(size.nWidth / 3, size.nHeight / 5, 6, u"Gate 3 - north entrance", false);
    set.stuPoint = Label(size.nWidth * 4 / 5, size.nHeight / 5, 6, u"Camera 2", true);
    const int nCellW = size.nWidth / 8, nCellH = size.nHeight / 8;
    for (int i = 0; i < nOutlines; ++i) {
        const int x = (i % 8) * nCellW + 4, y = (i / 8 % 8) * nCellH + 4;
        VKM::LineInfo line;
        line.clrLine = RGB(60, 230 - i, 60 + i);
        line.nLineWidth = 2 + i % 2;
        line.vecPoints = {{x, y},
                          {x + nCellW * 2 / 3, y},
                          {x + nCellW * 2 / 3, y + nCellH * 2 / 3},
                          {x, y + nCellH * 2 / 3}};
        line.strText = u"Zone " + std::u16string(1, char16_t(u'A' + i % 26)) + u" entrance";
        line.nOrder = i;
        set.vecOutlines.push_back(line);
    }
    for (int i = 0; i < nPolylines; ++i) {
        const int x = (i % 8) * nCellW, y = (i / 8 % 8) * nCellH + nCellH / 2;
        VKM::PolylineInfo poly;
        poly.clrLine = RGB(255, 140, i * 3);
        poly.nLineWidth = 1 + i % 3;
        poly.vecPoints = {{x, y},
                          {x + nCellW / 4, y - nCellH / 3},
                          {x + nCellW / 2, y},
                          {x + nCellW * 3 / 4, y + nCellH / 3},
                          {x + nCellW - 2, y}};
        poly.nOrder = i;
        set.vecPolylines.push_back(poly);
    }
    for (int i = 0; i < nIcons; ++i) {
        VKM::ImageInfo image{};
        image.nX = 40 + i * (size.nWidth - 80) / 8;
        image.nY = size.nHeight - 60;
        image.nImageType = i % 3;
        image.bAltImage = i % 2 != 0;
        image.nOrder = i;
        image.bShow = true;
        set.vecImages.push_back(image);
    }
    return set;
}

OverlaySet BusySet(FrameSize size) {
    return MakeSet(size, 64, 64, 8);
}
OverlaySet TypicalSet(FrameSize size) {
    return MakeSet(size, 16, 16, 4);
}

// The engine data of a typical port: eight rules with regions, lines, directions and counting
// regions; sixteen objects with a box and a track of 25 points; one receipt.
std::string RuleText() {
    std::string s = R"({"VideoAnalyseRule":[)";
    for (int r = 0; r < 8; ++r) {
        const int x = 500 + (r % 4) * 1900, y = 800 + (r / 4) * 3600;
        auto pt = [](int px, int py) {
            std::string strPoint(1, '[');
            strPoint += std::to_string(px);
            strPoint += ',';
            strPoint += std::to_string(py);
            return strPoint + ']';
        };
        if (r) s += ',';
        s += R"({"Class":"CrossRegionDetection","Enable":true,"Name":"Rule )" + std::to_string(r) +
             R"(","Config":{)";
        s += R"("DetectRegion":[)" + pt(x, y) + "," + pt(x + 1500, y) + "," + pt(x + 1500, y + 2500) + "," +
             pt(x, y + 2500) + "],";
        s += R"("DetectLine":[)" + pt(x, y + 3000) + "," + pt(x + 1500, y + 3000) + "],";
        s += R"("Direction":[)" + pt(x + 700, y + 1000) + "," + pt(x + 700, y + 2000) + "],";
        s += R"("PeopleStatRegions":[{"Name":"Area )" + std::to_string(r) + R"(","Region":[)" +
             pt(x + 100, y + 100) + "," + pt(x + 600, y + 100) + "," + pt(x + 600, y + 600) + "]}]}}";
    }
    return s + "]}";
}

std::string ReceiptText() {
    std::string s = R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[)";
    for (int i = 0; i < 6; ++i) {
        if (i) s += ',';
        s += R"({"Name":"Product number )" + std::to_string(i) +
             R"(","Price":"12.50","Quantity":"3","Amount":"37.50"})";
    }
    return s + "]}}]}";
}

// Sixteen objects, at one step of their walk.
std::vector<uint8_t> ObjectBlock(int nStep) {
    std::vector<uint8_t> block(16 * 232, 0);
    auto put = [&](size_t at, int v) {
        block[at] = static_cast<uint8_t>(v & 0xFF);
        block[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = block.data() + i * 232;
        p[0] = static_cast<uint8_t>(i + 1);  // id
        p[4] = static_cast<uint8_t>(i % 4);  // type
        const int x = 300 + (i % 4) * 1900 + nStep * 30, y = 600 + (i / 4) * 1900 + nStep * 20;
        put(i * 232 + 12, x);
        put(i * 232 + 14, y);
        put(i * 232 + 16, x + 600);
        put(i * 232 + 18, y + 1200);
    }
    return block;
}

// Ports of one component, each with its own window and surface, fed as a client would.
class Ports {
public:
    Ports(int nPorts, FrameSize size, bool bTypical, bool bEngineData, bool bOneSurface = false)
        : m_size(size), m_bOneSurface(bOneSurface) {
        // A frame rate this high holds every item for millions of frames: what is fed before
        // the run stays on screen for all of it.
        m_player.m_nFrameRate = 1000000;
        m_component.EnablePosReceipt(true);
        const OverlaySet set = bTypical ? TypicalSet(size) : BusySet(size);
        for (int i = 0; i < nPorts; ++i) {
            const int nPort = i + 1;
            m_vecCanvases.push_back(std::make_unique<host::Canvas>(size.nWidth, size.nHeight));
            m_component.OpenPort(nPort, m_vecCanvases.back()->wnd(), &m_player, 0);
            Feed(nPort, set);
            if (bEngineData) FeedEngine(nPort);
        }
        m_pfnDraw = m_component.GetDrawCallback();
    }
    ~Ports() {
        for (size_t i = 0; i < m_vecCanvases.size(); ++i) m_component.ClosePort(static_cast<int>(i) + 1);
    }
    void DrawAll() {
        for (size_t i = 0; i < m_vecCanvases.size(); ++i)
            m_pfnDraw(static_cast<int>(i) + 1, m_vecCanvases[m_bOneSurface ? 0 : i]->dc(), &m_component);
    }
    HDC FirstDC() const { return m_vecCanvases.front()->dc(); }

private:
    void Feed(int nPort, const OverlaySet& set) {
        m_component.EnablePolylineOverlay(nPort, true);
        m_component.SetPolylineOverlay(nPort, &set.vecPolylines, false);
        m_component.EnableTextOverlay(nPort, true);
        m_component.EnableLineOverlay(nPort, true);
        m_component.SetTextOverlay(nPort, &set.stuLabel);
        m_component.SetLineOverlay(nPort, &set.vecOutlines);
        m_component.EnableCircleOverlay(nPort, true);
        m_component.SetCircleOverlay(nPort, &set.stuPoint);
        m_component.SetImageOverlay(nPort, &SharedIcons().Paths());
        m_component.EnableImageOverlay(nPort, true);
        m_component.UpdateImageOverlay(nPort, &set.vecImages);
    }
    void FeedEngine(int nPort) {
        VKM::DataCallback pfnData = m_component.GetDataCallback();
        void* pContext = m_component.GetPortContext(nPort);
        m_component.SetDisplayGroup(nPort, 3, 1);  // tracks on
        std::string strRules = RuleText(), strReceipt = ReceiptText();
        pfnData(strRules.data(), 5, static_cast<int>(strRules.size()), 0, nullptr, pContext);
        for (int nStep = 0; nStep < 25; ++nStep) {
            std::vector<uint8_t> block = ObjectBlock(nStep);
            pfnData(block.data(), 6, static_cast<int>(block.size()), 0, nullptr, pContext);
        }
        pfnData(strReceipt.data(), 5, static_cast<int>(strReceipt.size()), 0, nullptr, pContext);
    }

    FrameSize m_size;
    bool m_bOneSurface;  // every port draws on the first surface: no memory beyond one frame's
    host::StillPlayer m_player;
    VKM::COlvane m_component;
    VKM::DrawCallback m_pfnDraw = nullptr;
    std::vector<std::unique_ptr<host::Canvas>> m_vecCanvases;  // a window and a surface per port
};

// The busy set's GDI calls made directly: what the elements draw, with the same objects made
// per label and per outline, and the icons decoded once.
class DirectFrame {
public:
    explicit DirectFrame(FrameSize size)
        : m_size(size), m_set(BusySet(size)), m_hWnd(HostCreateWindow(size.nWidth, size.nHeight)) {
        for (const std::string& strPath : SharedIcons().Paths()) {
            m_vecIcons.push_back(std::make_unique<CImage>());
            m_vecIcons.back()->Load(strPath.c_str());
        }
    }
    ~DirectFrame() {
        for (auto& p : m_vecIcons) p->Destroy();
        HostDestroyWindow(m_hWnd);
    }
    void Draw(HDC hDC) {
        Prepare(hDC);
        for (const VKM::PolylineInfo& poly : m_set.vecPolylines) {
            HGDIOBJ hOld = nullptr;
            HPEN hPen = Stroke(hDC, poly.vecPoints, poly.nLineWidth, poly.clrLine, false, hOld);
            SelectObject(hDC, hOld);
            DeleteObject(hPen);
        }
        Prepare(hDC);
        Text(hDC, m_set.stuLabel.strText, m_set.stuLabel.nX, m_set.stuLabel.nY, 18, m_set.stuLabel.clrText);
        for (const VKM::LineInfo& line : m_set.vecOutlines) {
            HGDIOBJ hOld = nullptr;
            HPEN hPen = Stroke(hDC, line.vecPoints, line.nLineWidth, line.clrLine, true, hOld);
            Text(hDC, line.strText, line.vecPoints[0].x + 2, line.vecPoints[0].y + 4 - 7, 15, line.clrLine);
            SelectObject(hDC, hOld);
            DeleteObject(hPen);
        }
        Prepare(hDC);
        const VKM::TextInfo& point = m_set.stuPoint;
        Text(hDC, point.strText, point.nX + 6, point.nY - 9, 18, point.clrText);
        HPEN hPen = CreatePen(PS_SOLID, point.nFontSize, point.clrText);
        HGDIOBJ hOld = SelectObject(hDC, hPen);
        Ellipse(hDC, point.nX - 3, point.nY - 3, point.nX + 3, point.nY + 3);
        SelectObject(hDC, hOld);
        DeleteObject(hPen);
        Prepare(hDC);
        for (const VKM::ImageInfo& image : m_set.vecImages)
            m_vecIcons[image.nImageType + (image.bAltImage ? 3 : 0)]->Draw(hDC, image.nX - 15, image.nY - 15);
    }

private:
    // A pen made and selected, the points joined (and closed); the caller selects hOld back
    // and deletes the pen, after what else it draws with it.
    static HPEN Stroke(HDC hDC, const std::vector<POINT>& vecPoints, int nWidth, COLORREF clr, bool bClose,
                       HGDIOBJ& hOld) {
        HPEN hPen = CreatePen(PS_SOLID, nWidth, clr);
        hOld = SelectObject(hDC, hPen);
        MoveToEx(hDC, vecPoints[0].x, vecPoints[0].y, nullptr);
        for (size_t k = 1; k < vecPoints.size(); ++k) LineTo(hDC, vecPoints[k].x, vecPoints[k].y);
        if (bClose) LineTo(hDC, vecPoints[0].x, vecPoints[0].y);
        return hPen;
    }
    void Prepare(HDC hDC) {
        SetBkMode(hDC, TRANSPARENT);
        SelectObject(hDC, GetStockObject(DC_PEN));
        SelectObject(hDC, GetStockObject(NULL_BRUSH));
        RECT rc{};
        GetWindowRect(m_hWnd, &rc);
    }
    static void Text(HDC hDC, const std::u16string& strText, int x, int y, int nHeight, COLORREF clr) {
        SetTextColor(hDC, clr);
        LOGFONTW lf{};
        lf.lfHeight = nHeight;
        lf.lfWidth = nHeight * 2 / 5;
        HFONT hFont = CreateFontIndirectW(&lf);
        HGDIOBJ hOld = SelectObject(hDC, hFont);
        TextOutW(hDC, x, y, strText.data(), static_cast<int>(strText.size()));
        SelectObject(hDC, hOld);
        DeleteObject(hFont);
    }

    FrameSize m_size;
    OverlaySet m_set;
    HWND m_hWnd;
    std::vector<std::unique_ptr<CImage>> m_vecIcons;
};

// Arguments: frame size index, set (0 busy, 1 typical with engine data, 2 typical without, 3 busy
// with every port drawing on one surface, which leaves out the memory of the ports' own surfaces),
// number of ports. The time is per round of all ports.
void BM_PortFrames(benchmark::State& state) {
    const FrameSize size = kSizes[state.range(0)];
    const int nSet = static_cast<int>(state.range(1));
    Ports ports(static_cast<int>(state.range(2)), size, nSet == 1 || nSet == 2, nSet == 1, nSet == 3);
    for (auto _ : state) {
        ports.DrawAll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PortFrames)
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({0, 2, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 4})
    ->Args({1, 0, 4})
    ->Args({0, 0, 16})
    ->Args({1, 0, 16})
    ->Args({0, 1, 16})
    ->Args({1, 1, 16})
    ->Args({0, 0, 64})
    ->Args({0, 1, 64})
    ->Args({0, 3, 16})
    ->Args({1, 3, 16})
    ->Unit(benchmark::kMicrosecond);

void BM_DirectFrame(benchmark::State& state) {
    const FrameSize size = kSizes[state.range(0)];
    DirectFrame frame(size);
    host::Surface surface(size.nWidth, size.nHeight);
    for (auto _ : state) {
        frame.Draw(surface.dc());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An engine frame's texts once they are kept: a receipt's lines and eight labels, outlined,
// blended from their coverage (0) against drawing them afresh, the halo at four offsets and then
// the text (1), on a 704 x 576 surface.
void BM_KeptTexts(benchmark::State& state) {
    const bool bKept = state.range(0) == 0;
    std::vector<std::string> vecTexts;
    for (int i = 0; i < 6; ++i)
        vecTexts.push_back("Product number " + std::to_string(i) + "      12.50     3        37.50");
    for (int i = 0; i < 8; ++i) vecTexts.push_back("Rule " + std::to_string(i));
    auto place = [](size_t i) {
        return i < 6 ? POINT{20, 40 + static_cast<int>(i) * 14}
                     : POINT{40 + static_cast<int>(i - 6) * 80, 300 + static_cast<int>(i % 2) * 40};
    };
    LOGFONTA lf{};
    lf.lfHeight = -12;
    HFONT hFont = CreateFontIndirectA(&lf);
    host::Surface surface(704, 576);
    HGDIOBJ hOld = SelectObject(surface.dc(), hFont);
    SetBkMode(surface.dc(), TRANSPARENT);
    std::vector<std::shared_ptr<const quillet::PreparedText>> vecKept;
    for (const std::string& strText : vecTexts) {
        quillet::Scratch scratch;
        if (!scratch.Allocate(704, 40)) return state.SkipWithError("no scratch surface");
        SelectObject(scratch.dc(), hFont);
        SetBkMode(scratch.dc(), TRANSPARENT);
        SetTextColor(scratch.dc(), RGB(255, 255, 255));
        TextOutA(scratch.dc(), 12, 12, strText.data(), static_cast<int>(strText.size()));
        vecKept.push_back(scratch.Prepare(12, 12));
        if (!vecKept.back()) return state.SkipWithError("the text was not prepared");
    }
    const quillet::TargetPixels target = quillet::target_pixels(surface.dc());
    if (!target) return state.SkipWithError("no surface to blend on");
    const COLORREF clr = RGB(255, 220, 0), clrHalo = RGB(0, 0, 0);
    for (auto _ : state) {
        for (size_t i = 0; i < vecTexts.size(); ++i) {
            const POINT at = place(i);
            if (bKept) {
                quillet::blend_prepared(target, *vecKept[i], at.x, at.y, clr, clrHalo, true);
                continue;
            }
            const int n = static_cast<int>(vecTexts[i].size());
            SetTextColor(surface.dc(), clrHalo);
            for (const POINT o : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
                TextOutA(surface.dc(), at.x + o.x, at.y + o.y, vecTexts[i].data(), n);
            SetTextColor(surface.dc(), clr);
            TextOutA(surface.dc(), at.x, at.y, vecTexts[i].data(), n);
        }
        benchmark::ClobberMemory();
    }
    SelectObject(surface.dc(), hOld);
    DeleteObject(hFont);
}
BENCHMARK(BM_KeptTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The number of GDI calls of one frame of each, on stderr, so a reader sees that the peer makes
// the calls the component makes (the engine's own few calls aside).
void PrintCallCounts() {
    Ports ports(1, kSizes[0], false, false);
    HostEnableDrawLog(ports.FirstDC(), true);
    ports.DrawAll();
    const size_t nOurs = HostGetDrawLog(ports.FirstDC()).size();
    DirectFrame direct(kSizes[0]);
    host::Surface surface(kSizes[0].nWidth, kSizes[0].nHeight);
    HostEnableDrawLog(surface.dc(), true);
    direct.Draw(surface.dc());
    const size_t nDirect = HostGetDrawLog(surface.dc()).size();
    std::fprintf(stderr, "busy frame: %zu DC calls through the component, %zu made directly\n", nOurs,
                 nDirect);
}

}  // namespace

int main(int argc, char** argv) {
    PrintCallCounts();
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    benchtable::PrintRows(
        collector, {
                       {"port-frame, busy set, 704x576", "BM_PortFrames/0/0/1", "the same GDI calls directly",
                        "BM_DirectFrame/0", 1.2},
                       {"port-frame, busy set, 1920x1080", "BM_PortFrames/1/0/1",
                        "the same GDI calls directly", "BM_DirectFrame/1", 1.2},
                       {"port-frame, typical set + engine data, 704x576", "BM_PortFrames/0/1/1",
                        "without engine data", "BM_PortFrames/0/2/1", 1.2},
                       {"an engine frame's kept texts blended (6 receipt lines, 8 labels)", "BM_KeptTexts/0",
                        "drawn afresh with their outline", "BM_KeptTexts/1", 0},
                       {"typical frame with engine data, 704x576, the engine's goal", "BM_PortFrames/0/1/1",
                        "without engine data", "BM_PortFrames/0/2/1", 2.0},
                       {"cost per port at 16 ports, busy set, 704x576", "BM_PortFrames/0/0/16", "at 1 port",
                        "BM_PortFrames/0/0/1", 1.2, 16},
                       {"cost per port at 16 ports, busy set, 1920x1080", "BM_PortFrames/1/0/16", "at 1 port",
                        "BM_PortFrames/1/0/1", 1.2, 16},
                       {"cost per port at 16 ports, typical + engine data, 704x576", "BM_PortFrames/0/1/16",
                        "at 1 port", "BM_PortFrames/0/1/1", 1.2, 16},
                       {"cost per port at 16 ports, typical + engine data, 1920x1080", "BM_PortFrames/1/1/16",
                        "at 1 port", "BM_PortFrames/1/1/1", 1.2, 16},
                       {"cost per port at 4 ports, busy set, 704x576", "BM_PortFrames/0/0/4", "at 1 port",
                        "BM_PortFrames/0/0/1", 1.2, 4},
                       {"cost per port at 4 ports, busy set, 1920x1080", "BM_PortFrames/1/0/4", "at 1 port",
                        "BM_PortFrames/1/0/1", 1.2, 4},
                       {"cost per port at 16 ports on one surface, busy set, 704x576", "BM_PortFrames/0/3/16",
                        "at 1 port", "BM_PortFrames/0/0/1", 1.2, 16},
                       {"cost per port at 16 ports on one surface, busy set, 1920x1080",
                        "BM_PortFrames/1/3/16", "at 1 port", "BM_PortFrames/1/0/1", 1.2, 16},
                   });
    std::vector<benchtable::Figure> figures;
    struct Capacity {
        const char* szCase;
        const char* szName;
        int nPorts;
        double fMinimum;
    };
    const Capacity capacities[] = {
        {"ports per core at 25 fps, busy set, 704x576", "BM_PortFrames/0/0/64", 64, 64},
        {"ports per core at 25 fps, busy set, 1920x1080", "BM_PortFrames/1/0/16", 16, 32},
        {"ports per core at 25 fps, typical + engine data, 704x576", "BM_PortFrames/0/1/64", 64, 0},
        {"ports per core at 25 fps, typical + engine data, 1920x1080", "BM_PortFrames/1/1/16", 16, 0},
    };
    for (const Capacity& c : capacities) {
        const double fSeconds = collector.Seconds(c.szName);
        if (fSeconds > 0) figures.push_back({c.szCase, 0.04 / (fSeconds / c.nPorts), "ports", c.fMinimum});
    }
    benchtable::PrintFigures(figures);
    return 0;
}
