// The render pass of one port with every element fed (info text, two polylines, a label, two
// captioned outlines, a marked point and four icons loaded from PNG files every frame), and the
// same pass without icons, each read against a plain clear of the same 704 x 576 surface.

#include <filesystem>
#include <string>
#include <vector>

#include "BenchIcons.h"
#include "BenchTable.h"
#include "component/COlvane.h"
#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "olvane/PortBinding.h"
#include "overlay/CInfoTextOverlay.h"
#include "painter/IvsPaint.h"
#include "win32/win32.h"

namespace {

// The window, the render target and the peer's rectangle all take their size from these constants,
// so both sides of a ratio cover the same 704 * 576 = 405504 pixels.
constexpr int kPort = 1, kWidth = 704, kHeight = 576;

VKM::TextInfo Label(int nX, int nY, const std::u16string& strText, bool bMarker) {
    VKM::TextInfo t;
    t.nX = nX;
    t.nY = nY;
    t.nFontSize = 6;
    t.strText = strText;
    t.clrText = RGB(255, 255, 255);
    t.bMarker = bMarker;
    t.bShow = true;
    return t;
}

// One open port on a 704 x 576 window, fed with every element.
class FedPort {
public:
    // The members are already built when this body runs, so the window handle and player passed to
    // OpenPort exist. The port has to be open before its context is asked for the painter, and the
    // painter is needed for the info text.
    explicit FedPort(bool bIcons) {
        const std::vector<std::string>& vecPaths = m_icons.Paths();
        m_component.OpenPort(kPort, m_hWnd, &m_player, 0);
        m_pPaint = m_component.GetPortContext(kPort)->pPaint;
        m_pPaint->Elements().CreateInfoText();

        m_component.EnablePolylineOverlay(kPort, true);
        VKM::PolylineInfo poly;
        poly.clrLine = RGB(255, 140, 0);
        poly.nLineWidth = 5;
        poly.vecPoints = {{40, 470}, {200, 330}, {330, 420}, {470, 250}, {660, 300}};
        // The copy keeps the colour and points of the wide line, so the pass strokes the same
        // shape once at width 5 and once at width 1. The loop below moves it down 12 pixels, e.g.
        // {40, 470} becomes {40, 482}.
        VKM::PolylineInfo thin = poly;
        thin.nLineWidth = 1;
        for (auto& pt : thin.vecPoints) pt.y += 12;
        const std::vector<VKM::PolylineInfo> vecPoly{poly, thin};
        m_component.SetPolylineOverlay(kPort, &vecPoly, false);

        m_component.EnableTextOverlay(kPort, true);
        m_component.EnableLineOverlay(kPort, true);
        const VKM::TextInfo text = Label(250, 140, u"Gate 3 - north entrance", false);
        m_component.SetTextOverlay(kPort, &text);
        VKM::LineInfo zone;
        zone.clrLine = RGB(60, 230, 60);
        zone.nLineWidth = 3;
        zone.vecPoints = {{150, 280}, {380, 280}, {380, 460}, {150, 460}};
        zone.strText = u"Zone A";
        // Copied from the zone, so the fence keeps its green; width, points and caption are
        // replaced. It has three points against the zone's four.
        VKM::LineInfo fence = zone;
        fence.nLineWidth = 2;
        fence.vecPoints = {{480, 400}, {440, 200}, {650, 230}};
        fence.strText = u"Fence";
        const std::vector<VKM::LineInfo> vecLines{zone, fence};
        m_component.SetLineOverlay(kPort, &vecLines);

        m_component.EnableCircleOverlay(kPort, true);
        const VKM::TextInfo point = Label(560, 120, u"Camera 2", true);
        m_component.SetCircleOverlay(kPort, &point);

        if (bIcons) {
            m_component.SetImageOverlay(kPort, &vecPaths);
            std::vector<VKM::ImageInfo> vecImages(4);
            // Three entries start with a point used above: 380, 280 is a corner of the zone, while
            // 470, 250 and 200, 330 are vertices of the wide polyline.
            vecImages[0] = {380, 280, 0, false, 0, true};
            vecImages[1] = {470, 250, 1, false, 1, true};
            vecImages[2] = {700, 570, 2, true, 2, true};
            vecImages[3] = {200, 330, 7, false, 3, true};
            m_component.UpdateImageOverlay(kPort, &vecImages);
        }
    }
    // Runs before any member is destroyed, so the port closes while its window and player still
    // exist; the window goes only after that.
    ~FedPort() {
        m_component.ClosePort(kPort);
        HostDestroyWindow(m_hWnd);
    }
    void Render(HDC hDC) { m_pPaint->Render(hDC, m_hWnd, false); }

private:
    // Declaration order matters: members are destroyed in reverse, so the component goes before
    // the player and the icons it was given.
    bench::Icons m_icons{"olvane-bench-render"};
    HWND m_hWnd = HostCreateWindow(kWidth, kHeight);
    host::StillPlayer m_player;
    VKM::COlvane m_component;
    // Borrowed from the port's context and never deleted here; usable only while the port is open.
    VKM::CIvsPaint* m_pPaint = nullptr;
};

// The port and surface are built outside the loop, so their setup is not timed. The surface is not
// cleared between iterations: each pass draws over the last one.
void RenderPass(benchmark::State& state, bool bIcons) {
    FedPort port(bIcons);
    host::Surface frame(kWidth, kHeight);
    for (auto _ : state) {
        port.Render(frame.dc());
        benchmark::ClobberMemory();
    }
}

void BM_RenderPassAllFive(benchmark::State& state) {
    RenderPass(state, true);
}
void BM_RenderPassWithoutIcons(benchmark::State& state) {
    RenderPass(state, false);
}

// The peer: one clear of the whole surface through GDI, as a frame's backdrop would be painted.
void BM_PeerClearSurface(benchmark::State& state) {
    host::Surface frame(kWidth, kHeight);
    // Made once outside the loop, so the peer's time is the fill alone.
    HBRUSH hBrush = CreateSolidBrush(RGB(40, 48, 58));
    const RECT rc{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        FillRect(frame.dc(), &rc, hBrush);
        benchmark::ClobberMemory();
    }
    DeleteObject(hBrush);
}

BENCHMARK(BM_RenderPassAllFive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPassWithoutIcons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerClearSurface)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    // The quoted names must match the functions registered above, so rename both together. Both
    // rows share one peer.
    benchtable::PrintRows(collector,
                          {
                              {"render pass alone, all five elements, 704x576", "BM_RenderPassAllFive",
                               "clear of the surface", "BM_PeerClearSurface", 0},
                              {"render pass alone, without icons, 704x576", "BM_RenderPassWithoutIcons",
                               "clear of the surface", "BM_PeerClearSurface", 0},
                          });
    return 0;
}
