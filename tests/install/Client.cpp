// A minimal client built against the installed headers and libraries only: it opens a port bound
// to a host window, gives it a label, feeds one analysis block (a rule) through the data callback,
// draws one frame through the plain draw callback into a memory surface, and checks that the
// label's and the rule's pixels are there. Exits non-zero when an answer is not the
// expected one. With a path argument it also writes the frame as a PNG.
#include <cstdint>
#include <cstdio>

#include "olvane/Olvane.h"
#include "win32/win32.h"

namespace {

class Player : public VKM::IPlayer {
public:
    int GetFrameRate(int* pnFrameRate) override {
        *pnFrameRate = 25;
        return 0;
    }
    int GetFrameNumber(int* pnFrameNumber) override {
        *pnFrameNumber = 1;
        return 0;
    }
    int Reserved(void*) override { return 0; }
};

int Check(bool bOk, const char* szWhat) {
    std::printf("%s: %s\n", szWhat, bOk ? "ok" : "FAILED");
    return bOk ? 0 : 1;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;

}  // namespace

int main(int argc, char** argv) {
    Player player;
    VKM::COlvaneInstance factory;
    VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
    if (Check(pComp != nullptr, "CreateOlvaneInstance")) return 1;

    HWND hWnd = HostCreateWindow(kWidth, kHeight);
    int nFailed = Check(pComp->OpenPort(3, hWnd, &player, 42) == 0, "OpenPort(3)");
    const VKM::PortBinding* pBinding = pComp->GetPortContext(3);
    nFailed += Check(pBinding != nullptr && pBinding->nPort == 3 && pBinding->nUserParam == 42 &&
                         pBinding->pPlayer == &player,
                     "GetPortContext(3)");

    VKM::TextInfo label;
    label.nX = 40;
    label.nY = 120;
    label.nFontSize = 8;
    label.strText = W32_WIDE("Gate 3");
    label.clrText = RGB(255, 255, 255);
    label.bShow = true;
    nFailed += Check(pComp->EnableTextOverlay(3, true) == 0 && pComp->SetTextOverlay(3, &label) == 0,
                     "a label for port 3");

    // Analysis data: the camera's data source calls the data callback with the port's binding as
    // its user context. A rule region in the engine's 8192 x 8192 analysis space.
    char szRule[] = R"({"VideoAnalyseRule":[{"Name":"Gate","Class":"CrossRegionDetection",)"
                    R"("Config":{"DetectRegion":[[1024,1024],[7168,1024],[7168,7168],[1024,7168]]}}]})";
    pComp->GetDataCallback()(szRule, 5, static_cast<int>(sizeof szRule - 1), 0, nullptr,
                             pComp->GetPortContext(3));

    // The frame: a black 32-bit top-down surface in a memory DC, as the player would hand over.
    HDC hDC = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    pComp->GetDrawCallback()(3, hDC, pComp);

    int nLit = 0;
    const auto* pPixels = static_cast<const uint32_t*>(pBits);
    for (int i = 0; pPixels != nullptr && i < kWidth * kHeight; ++i) nLit += (pPixels[i] & 0xFFFFFF) != 0;
    nFailed += Check(nLit > 0, "the label is drawn");
    int nGreen = 0;  // the engine draws rules in green
    for (int i = 0; pPixels != nullptr && i < kWidth * kHeight; ++i)
        nGreen += (pPixels[i] & 0xFFFFFF) == 0x00FF00;
    nFailed += Check(nGreen > 100, "the rule from the data callback is drawn");
    if (argc > 1) nFailed += Check(HostWriteBitmapPng(hBitmap, argv[1]) != FALSE, "frame written");

    SelectObject(hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    nFailed += Check(pComp->ClosePort(3) == 0, "ClosePort(3)");
    nFailed += Check(pComp->GetPortContext(3) == nullptr, "GetPortContext(3) after the close");
    HostDestroyWindow(hWnd);
    return nFailed == 0 ? 0 : 1;
}
