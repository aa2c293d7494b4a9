// Draws one frame of a port fed with all five kinds of overlay and writes it as a PNG:
//   example_overlays [out.png]
// The elements overlap on purpose, so the picture shows their drawing order: info text,
// polylines, text and outlines, marked point, icons (each later one on top).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "olvane/COlvaneInstance.h"
#include "olvane/IOlvaneComponent.h"
#include "olvane/IPlayer.h"
#include "olvane/PortBinding.h"
#include "overlay/CInfoTextOverlay.h"
#include "painter/IvsPaint.h"
#include "win32/win32.h"

namespace {

class StillPlayer : public VKM::IPlayer {
public:
    int GetFrameRate(int* pn) override { return *pn = 25, 0; }
    int GetFrameNumber(int* pn) override { return *pn = 1, 0; }
    int Reserved(void*) override { return 0; }
};

// A 32-bit top-down surface selected into a fresh memory DC.
struct Surface {
    Surface(int nWidth, int nHeight) {
        hDC = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), nWidth, -nHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* pBits = nullptr;
        hBitmap = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
        hOld = SelectObject(hDC, hBitmap);
    }
    ~Surface() {
        SelectObject(hDC, hOld);
        DeleteObject(hBitmap);
        DeleteDC(hDC);
    }
    void Fill(COLORREF clr, RECT rc) {
        HBRUSH hBrush = CreateSolidBrush(clr);
        FillRect(hDC, &rc, hBrush);
        DeleteObject(hBrush);
    }
    HDC hDC = nullptr;
    HBITMAP hBitmap = nullptr;
    HGDIOBJ hOld = nullptr;
};

// A 30 x 30 icon: a filled disc with a dark rim, on a light square.
bool WriteIcon(const std::string& strPath, COLORREF clrDisc) {
    Surface icon(30, 30);
    icon.Fill(RGB(240, 240, 240), {0, 0, 30, 30});
    HBRUSH hBrush = CreateSolidBrush(clrDisc);
    HPEN hPen = CreatePen(PS_SOLID, 2, RGB(30, 30, 30));
    HGDIOBJ hOldBrush = SelectObject(icon.hDC, hBrush);
    HGDIOBJ hOldPen = SelectObject(icon.hDC, hPen);
    Ellipse(icon.hDC, 3, 3, 27, 27);
    SelectObject(icon.hDC, hOldPen);
    SelectObject(icon.hDC, hOldBrush);
    DeleteObject(hPen);
    DeleteObject(hBrush);
    return HostWriteBitmapPng(icon.hBitmap, strPath.c_str()) != FALSE;
}

VKM::TextInfo Label(int nX, int nY, int nFontSize, const WSTRING& strText, COLORREF clr, bool bMarker) {
    VKM::TextInfo t;
    t.nX = nX;
    t.nY = nY;
    t.nFontSize = nFontSize;
    t.strText = strText;
    t.clrText = clr;
    t.bMarker = bMarker;
    t.bShow = true;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string strOut = argc > 1 ? argv[1] : "overlays.png";
    constexpr int kPort = 1, kWidth = 704, kHeight = 576;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "olvane-example-overlays";
    std::filesystem::create_directories(dir);
    std::vector<std::string> vecPaths;
    const COLORREF clrIcons[6] = {RGB(230, 60, 40),  RGB(40, 160, 60),  RGB(40, 90, 220),
                                  RGB(250, 200, 30), RGB(160, 60, 200), RGB(30, 200, 200)};
    for (int i = 0; i < 6; ++i) {
        vecPaths.push_back((dir / ("icon" + std::to_string(i) + ".png")).string());
        if (!WriteIcon(vecPaths.back(), clrIcons[i])) {
            std::fprintf(stderr, "cannot write %s\n", vecPaths.back().c_str());
            return 1;
        }
    }

    VKM::COlvaneInstance instance;
    VKM::IOlvaneComponent* pComponent = instance.CreateOlvaneInstance();
    StillPlayer player;
    HWND hWnd = HostCreateWindow(kWidth, kHeight);
    pComponent->OpenPort(kPort, hWnd, &player, 0);
    pComponent->SetInfoTextLabels("Entered", "Left");

    // Info text: no operation creates it, so it is asked of the painter's elements directly.
    VKM::CIvsPaint* pPaint = pComponent->GetPortContext(kPort)->pPaint;
    if (VKM::CInfoTextOverlay* pInfoText = pPaint->Elements().CreateInfoText()) {
        pInfoText->m_nFirstCount = 128;
        pInfoText->m_nSecondCount = 97;
    }

    // Polylines: a zig-zag through the scene, and the typed callback's own list (not drawn here).
    pComponent->EnablePolylineOverlay(kPort, true);
    VKM::PolylineInfo path;
    path.clrLine = RGB(255, 140, 0);
    path.nLineWidth = 5;
    path.vecPoints = {{40, 470}, {200, 330}, {330, 420}, {470, 250}, {660, 300}};
    VKM::PolylineInfo thin = path;
    thin.clrLine = RGB(255, 255, 255);
    thin.nLineWidth = 1;
    thin.nOrder = 1;
    for (auto& pt : thin.vecPoints) pt.y += 12;
    const std::vector<VKM::PolylineInfo> vecPoly{path, thin};
    pComponent->SetPolylineOverlay(kPort, &vecPoly, false);

    // Text and outlines: a free label, and two zones that the polyline crosses.
    pComponent->EnableTextOverlay(kPort, true);
    pComponent->EnableLineOverlay(kPort, true);
    const VKM::TextInfo text =
        Label(250, 140, 8, W32_WIDE("Gate 3 - north entrance"), RGB(255, 255, 255), false);
    pComponent->SetTextOverlay(kPort, &text);
    VKM::LineInfo zone;
    zone.clrLine = RGB(60, 230, 60);
    zone.nLineWidth = 3;
    zone.vecPoints = {{150, 280}, {380, 280}, {380, 460}, {150, 460}};
    zone.strText = W32_WIDE("Zone A");
    VKM::LineInfo fence;
    fence.clrLine = RGB(80, 160, 255);
    fence.nLineWidth = 2;
    fence.nOrder = 1;
    // The caption hangs right of and below the first vertex, so the lowest corner comes first
    // and both of its sides rise away from the text.
    fence.vecPoints = {{480, 400}, {440, 200}, {650, 230}};
    fence.strText = W32_WIDE("Fence");
    const std::vector<VKM::LineInfo> vecLines{zone, fence};
    pComponent->SetLineOverlay(kPort, &vecLines);

    // Marked point: the ring at the point, its label beside it.
    pComponent->EnableCircleOverlay(kPort, true);
    const VKM::TextInfo point = Label(560, 120, 5, W32_WIDE("Camera 2"), RGB(255, 90, 90), true);
    pComponent->SetCircleOverlay(kPort, &point);

    // Icons: paths first, then placements; one sits on the zone's corner, one on the window's edge.
    pComponent->SetImageOverlay(kPort, &vecPaths);
    std::vector<VKM::ImageInfo> vecImages(4);
    vecImages[0] = {380, 280, 0, false, 0, true};
    vecImages[1] = {470, 250, 1, false, 1, true};
    vecImages[2] = {700, 570, 2, true, 2, true};
    vecImages[3] = {200, 330, 7, false, 3, true};
    pComponent->UpdateImageOverlay(kPort, &vecImages);

    Surface frame(kWidth, kHeight);
    for (int y = 0; y < kHeight; y += 16)  // a quiet backdrop standing in for the video
        frame.Fill(RGB(40 + y / 16, 48 + y / 12, 58 + y / 10), {0, y, kWidth, y + 16});
    pComponent->GetDrawCallback()(kPort, frame.hDC, pComponent);

    const bool bOk = HostWriteBitmapPng(frame.hBitmap, strOut.c_str()) != FALSE;
    pComponent->ClosePort(kPort);
    HostDestroyWindow(hWnd);
    std::filesystem::remove_all(dir);
    if (!bOk) {
        std::fprintf(stderr, "cannot write %s\n", strOut.c_str());
        return 1;
    }
    std::printf("%s\n", strOut.c_str());
    return 0;
}
