// One input is a run of operations on one port, each an operation byte and its arguments read from
// the bytes after it (missing bytes read as zero):
//   0 label            1 marked point       2 outlines          3 polylines
//   4 icon paths       5 icon placements    6 a switch          7 scale mode
//   8 fallback size    9 window size       10 window move      11 plain frame
//  12 typed frame
// Numbers are little-endian 16-bit values stretched over a range that reaches past the surface and
// the int limits; texts are UTF-16 units taken from the input. After the run the port is closed,
// and every pen, font and loaded picture made on the way must be gone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "component/COlvane.h"
#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "olvane/COlvaneInstance.h"
#include "win32/drawlog.h"
#include "win32/win32.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool More() const { return m_i < m_n; }
    uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    int Small(int nCount) { return Byte() % nCount; }
    // A coordinate: mostly near the surface, sometimes anywhere in int's range.
    int Coord() {
        const int v = int16_t(Byte() | (Byte() << 8));
        switch (Byte() % 8) {
            case 0:
                return v * 65536;
            case 1:
                return v < 0 ? INT32_MIN + (v + 32768) : INT32_MAX - v;
            default:
                return v / 64;
        }
    }
    std::u16string Text() {
        std::u16string s(static_cast<size_t>(Small(24)), u' ');
        for (auto& c : s) c = static_cast<char16_t>(Byte() | (Byte() << 8));
        return s;
    }
    std::vector<POINT> Points() {
        std::vector<POINT> points(static_cast<size_t>(Small(12)));
        for (auto& p : points) p = POINT{Coord(), Coord()};
        return points;
    }
    COLORREF Colour() { return COLORREF(Byte() | (Byte() << 8) | (Byte() << 16)); }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_i = 0;
};

VKM::TextInfo Label(Reader& in) {
    VKM::TextInfo t;
    t.nX = in.Coord();
    t.nY = in.Coord();
    t.nFontSize = in.Small(4) == 0 ? in.Coord() : in.Small(64) - 1;
    t.strText = in.Text();
    t.clrText = in.Colour();
    t.bMarker = in.Byte() & 1;
    t.bShow = in.Byte() & 1;
    return t;
}

std::string IconPath(Reader& in) {
    static const std::string dir = std::string(OLVANE_SAMPLES_DIR) + "/icons/";
    static const char* const kNames[] = {"alarm.png",     "person.png",  "vehicle.png",
                                         "alarm-alt.png", "missing.png", ""};
    const int n = in.Small(7);
    if (n < 6) return dir + kNames[n];
    std::string raw(static_cast<size_t>(in.Small(16)), 'x');
    for (auto& c : raw) c = static_cast<char>(in.Byte());
    return raw;
}

// Bitmaps are left out: the layer's picture cache keeps decoded icons between frames by design.
constexpr GdiCreateKind kKinds[] = {GdiCreateKind::Pen, GdiCreateKind::Font, GdiCreateKind::Picture};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    int nLive[3];
    for (int i = 0; i < 3; ++i) nLive[i] = HostGetLiveObjectCount(kKinds[i]);
    {
        Reader in(pData, nSize);
        static VKM::COlvaneInstance factory;  // one engine for the whole run, as a client keeps
        VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        constexpr int kPort = 5;
        host::StillPlayer player;  // its frame number goes up with every frame drawn, as a player's
        HWND hWnd = HostCreateWindow(160, 120);
        pComp->OpenPort(kPort, hWnd, &player, 0);
        host::Surface surface(96, 72);
        HDC hDC = surface.dc();

        for (int nOps = 0; in.More() && nOps < 64; ++nOps) {
            switch (in.Small(13)) {
                case 0: {
                    const VKM::TextInfo t = Label(in);
                    pComp->SetTextOverlay(kPort, &t);
                    break;
                }
                case 1: {
                    const VKM::TextInfo t = Label(in);
                    pComp->SetCircleOverlay(kPort, &t);
                    break;
                }
                case 2: {
                    std::vector<VKM::LineInfo> lines(static_cast<size_t>(in.Small(5)));
                    for (auto& l : lines) {
                        l.clrLine = in.Colour();
                        l.nLineWidth = in.Small(4) == 0 ? in.Coord() : in.Small(12) - 1;
                        l.nOrder = in.Coord();
                        l.vecPoints = in.Points();
                        l.strText = in.Text();
                    }
                    pComp->SetLineOverlay(kPort, &lines);
                    break;
                }
                case 3: {
                    std::vector<VKM::PolylineInfo> lines(static_cast<size_t>(in.Small(5)));
                    for (auto& l : lines) {
                        l.clrLine = in.Colour();
                        l.nLineWidth = in.Small(4) == 0 ? in.Coord() : in.Small(12) - 1;
                        l.nOrder = in.Coord();
                        l.vecPoints = in.Points();
                    }
                    pComp->SetPolylineOverlay(kPort, &lines, in.Byte() & 1);
                    break;
                }
                case 4: {
                    std::vector<std::string> paths(static_cast<size_t>(in.Small(8)));
                    for (auto& p : paths) p = IconPath(in);
                    pComp->SetImageOverlay(kPort, &paths);
                    break;
                }
                case 5: {
                    std::vector<VKM::ImageInfo> icons(static_cast<size_t>(in.Small(6)));
                    for (auto& i : icons) {
                        i.nX = in.Coord();
                        i.nY = in.Coord();
                        i.nImageType = in.Small(4) == 0 ? in.Coord() : in.Small(5) - 1;
                        i.bAltImage = in.Byte() & 1;
                        i.nOrder = in.Coord();
                        i.bShow = in.Byte() & 1;
                    }
                    pComp->UpdateImageOverlay(kPort, &icons);
                    break;
                }
                case 6: {
                    const bool bOn = in.Byte() & 1;
                    switch (in.Small(5)) {
                        case 0:
                            pComp->EnableTextOverlay(kPort, bOn);
                            break;
                        case 1:
                            pComp->EnableCircleOverlay(kPort, bOn);
                            break;
                        case 2:
                            pComp->EnableLineOverlay(kPort, bOn);
                            break;
                        case 3:
                            pComp->EnablePolylineOverlay(kPort, bOn);
                            break;
                        default:
                            pComp->EnableImageOverlay(kPort, bOn);
                            break;
                    }
                    break;
                }
                case 7:
                    pComp->SetScaleMode(kPort, in.Small(4) == 0 ? in.Coord() : in.Small(4) - 1);
                    break;
                case 8:
                    pComp->SetDefaultVideoSize(kPort, in.Coord(), in.Coord());
                    break;
                case 9:
                    HostResizeWindow(hWnd, in.Coord(), in.Coord());
                    break;
                case 10:
                    HostMoveWindow(hWnd, in.Coord(), in.Coord());
                    break;
                case 11:
                    pComp->GetDrawCallback()(kPort, hDC, pComp);
                    ++player.m_nFrameNumber;
                    break;
                default:
                    pComp->GetDrawCallbackEx()(kPort, in.Small(6) - 1, hDC, pComp);
                    ++player.m_nFrameNumber;
                    break;
            }
        }
        pComp->GetDrawCallback()(kPort, hDC, pComp);
        pComp->ClosePort(kPort);
        HostDestroyWindow(hWnd);
    }
    // Nothing a port made outlives ClosePort.
    for (int i = 0; i < 3; ++i)
        if (HostGetLiveObjectCount(kKinds[i]) != nLive[i]) std::abort();
    return 0;
}
