// A client whose factory or drawing surface outlives main: "global" keeps it in a namespace-scope object made
// before main, "static" in a function-local static made on first use, just before it creates the component.
// Either way the factory is destroyed among the program's static objects, after whatever the libraries made
// during CreateOlvaneInstance, and closes the ports still open then.
#include <cstdio>
#include <cstring>

#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "olvane/Olvane.h"
#include "win32/win32.h"

namespace {

host::StillPlayer g_player;
VKM::COlvaneInstance g_factory;

// Two surfaces that outlive main.
host::Surface& FirstSurface() {
    static host::Surface surface(16, 16);
    return surface;
}
host::Surface& SecondSurface() {
    static host::Surface surface(16, 16);
    return surface;
}

// A label drawn in main, and again by a static's destructor, after the thread's own state (the
// layouts it keeps among it) is gone.
struct LateLabel {
    host::Surface surface{64, 16};
    void Draw() {
        LOGFONTW lf{};
        lf.lfHeight = -12;
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(surface.dc(), font);
        TextOutW(surface.dc(), 1, 1, u"Gate 2", 6);
        SelectObject(surface.dc(), old);
        DeleteObject(font);
    }
    ~LateLabel() { Draw(); }
};
LateLabel& Label() {
    static LateLabel label;
    return label;
}

VKM::COlvaneInstance& StaticFactory() {
    static VKM::COlvaneInstance factory;
    return factory;
}

// Opens ports, feeds them and draws one frame on each, then leaves them open.
int Use(VKM::IOlvaneComponent* pComp) {
    if (pComp == nullptr) return 1;
    for (int nPort = 0; nPort < 3; ++nPort) {
        HWND hWnd = HostCreateWindow(64, 48);  // kept: the factory draws nothing at exit
        if (pComp->OpenPort(nPort, hWnd, &g_player, 0) != 0) return 1;
        VKM::TextInfo label;
        label.nX = 4;
        label.nY = 20;
        label.nFontSize = 8;
        label.strText = W32_WIDE("Gate");
        label.bShow = true;
        pComp->EnableTextOverlay(nPort, true);
        pComp->SetTextOverlay(nPort, &label);
        host::Surface surface(64, 48);
        pComp->GetDrawCallback()(nPort, surface.dc(), pComp);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "global") == 0) return Use(g_factory.CreateOlvaneInstance());
    if (argc == 2 && std::strcmp(argv[1], "static") == 0) return Use(StaticFactory().CreateOlvaneInstance());
    if (argc == 2 && std::strcmp(argv[1], "surface") == 0) {
        // The first is drawn on last, so the layer keeps it as this thread's DC; the second goes
        // first among the statics, after the thread's own state, and selects into its own DC.
        host::Surface& first = FirstSurface();
        SecondSurface();
        MoveToEx(first.dc(), 0, 0, nullptr);
        return LineTo(first.dc(), 15, 15) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "text") == 0) {
        Label().Draw();
        return 0;
    }
    std::fprintf(stderr, "usage: exit_client global|static|surface|text\n");
    return 2;
}
