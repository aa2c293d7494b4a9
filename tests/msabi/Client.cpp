// One client of Olvane.dll, built twice: in the platform compiler's ABI (clang's msvc target,
// linked by lld-link against Olvane.lib, with the standard-library stand-ins of fixture/) and
// with MinGW's GCC. Each checks the factory, the slots by number, slot 0, the calls into its own
// player and the records' strings, and writes the frames it drew to frames-<ABI>.bin, which the
// suite holds byte for byte against the other build's.
#include <malloc.h>
#include <stdarg.h>
#include <stdlib.h>

#include <new>

#include "olvane/Olvane.h"

#if defined(_MSC_VER)
// Without the platform's C++ library: the C++ allocation on msvcrt's heap, which the DLL uses too.
extern "C" int _fltused = 0;
void* operator new(size_t n) {
    return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
#define CLIENT_ABI "msvc"
#else
#define CLIENT_ABI "gnu"
#endif

namespace {

using VKM::COlvaneInstance;
using VKM::IOlvaneComponent;

int g_nFailures = 0;

void Say(const char* szFormat, ...) {
    char sz[1024];
    va_list ap;
    va_start(ap, szFormat);
    wvsprintfA(sz, szFormat, ap);
    va_end(ap);
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), sz, lstrlenA(sz), &n, nullptr);
}

#define CHECK(cond)                                               \
    do {                                                          \
        if (!(cond)) {                                            \
            Say("FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            ++g_nFailures;                                        \
        }                                                         \
    } while (0)

// Whether p is a block in use on msvcrt's heap, which the client and the DLL both allocate on.
bool BlockInUse(const void* p) {
    _heapinfo info{};
    while (_heapwalk(&info) == _HEAPOK)
        if (info._pentry == p) return info._useflag == _USEDENTRY;
    return false;
}

// The client's own player: counts what the component calls.
struct Calls {
    int nFrameRate = 0;
    int nFrameNumber = 0;
    int nReserved = 0;
    int nDestroyed = 0;
};

class Player : public VKM::IPlayer {
public:
    explicit Player(Calls& calls) : m_calls(calls) {}
    ~Player() override { ++m_calls.nDestroyed; }
    int GetFrameRate(int* pn) override {
        ++m_calls.nFrameRate;
        *pn = 25;
        return 0;
    }
    int GetFrameNumber(int* pn) override {
        ++m_calls.nFrameNumber;
        *pn = 1;
        return 0;
    }
    int Reserved(void*) override {
        ++m_calls.nReserved;
        return 0;
    }

private:
    Calls& m_calls;
};

// A slot of a table, called by its number.
template <typename R, typename... A>
R Slot(void* pObject, int nSlot, A... args) {
    void** vtable = *static_cast<void***>(pObject);
    return reinterpret_cast<R (*)(void*, A...)>(vtable[nSlot])(pObject, args...);
}

long long AsNumber(const void* p) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(p));
}

// Every slot by its number, for port 77, which is not registered: the registry's answer for an
// unknown port, then the answers that show each slot is its own operation once the port is open.
void CheckSlots(IOlvaneComponent* pComp, HWND hWnd, VKM::IPlayer* pPlayer) {
    const int kPort = 77;
    VKM::TextInfo text;
    std::vector<VKM::PolylineInfo> polylines;
    std::vector<VKM::LineInfo> lines;
    std::vector<std::string> paths;
    std::vector<VKM::ImageInfo> images;
    int nEvent = 0;
    const void* cb1 = Slot<void*>(pComp, 1);
    const void* cb2 = Slot<void*>(pComp, 2);
    const void* cb3 = Slot<void*>(pComp, 3);
    CHECK(cb1 != nullptr && cb2 != nullptr && cb3 != nullptr && cb1 != cb2 && cb2 != cb3 && cb1 != cb3);
    CHECK(cb1 == reinterpret_cast<void*>(pComp->GetDataCallback()));
    CHECK(cb2 == reinterpret_cast<void*>(pComp->GetDrawCallback()));
    CHECK(cb3 == reinterpret_cast<void*>(pComp->GetDrawCallbackEx()));

    struct Case {
        int nSlot;
        long long nAnswer;
        long long nGot;
    } cases[] = {
        {4, 0, AsNumber(Slot<void*>(pComp, 4, kPort))},
        {6, -1, Slot<int>(pComp, 6, kPort)},
        {7, -1, Slot<int>(pComp, 7, kPort, "{}", 0)},
        {8, -1, Slot<int>(pComp, 8, kPort, 1, static_cast<const void*>(&nEvent), 4)},
        {9, 0, Slot<int>(pComp, 9, static_cast<const char*>(nullptr), "x")},
        {10, -1, Slot<int>(pComp, 10, kPort, 1, 1)},
        {11, -1, Slot<int>(pComp, 11, kPort, 1, 2)},
        {12, -1, Slot<int>(pComp, 12, kPort, 1, 2, 0)},
        {13, -1, Slot<int>(pComp, 13, kPort, 1, 2)},
        {14, -1, Slot<int>(pComp, 14, kPort, 1, 2, 0, 1)},
        {15, -1, Slot<int>(pComp, 15, kPort)},
        {16, -1, Slot<int>(pComp, 16, kPort, true)},
        {17, -1, Slot<int>(pComp, 17, kPort, &polylines, false)},
        {18, -1, Slot<int>(pComp, 18, kPort, true)},
        {19, -1, Slot<int>(pComp, 19, kPort, &lines)},
        {20, -1, Slot<int>(pComp, 20, kPort, true)},
        {21, -1, Slot<int>(pComp, 21, kPort, static_cast<const VKM::TextInfo*>(&text))},
        {22, -1, Slot<int>(pComp, 22, kPort, true)},
        {23, -1, Slot<int>(pComp, 23, kPort, static_cast<const VKM::TextInfo*>(&text))},
        {25, -1, Slot<int>(pComp, 25, kPort, static_cast<COLORREF>(0xFF))},
        {26, 0, Slot<int>(pComp, 26, true)},
        {27, -1, Slot<int>(pComp, 27, kPort, &paths)},
        {28, -1, Slot<int>(pComp, 28, kPort, true)},
        {29, -1, Slot<int>(pComp, 29, kPort, &images)},
        {30, -1, Slot<int>(pComp, 30, kPort, 1)},
        {31, -1, Slot<int>(pComp, 31, kPort, 640, 480)},
        {32, -1,
         Slot<int>(pComp, 32, kPort, static_cast<VKM::NotifyCallback>(nullptr), 0,
                   static_cast<void*>(nullptr))},
        {33, 0, Slot<bool>(pComp, 33, kPort)},
    };
    for (const Case& c : cases)
        if (c.nGot != c.nAnswer) {
            Say("FAILED: slot %d answered %d for an unknown port, not %d\n", c.nSlot,
                static_cast<int>(c.nGot), static_cast<int>(c.nAnswer));
            ++g_nFailures;
        }
    Slot<void>(pComp, 24, 0);
    Slot<void>(pComp, 34, kPort, true);

    // Open, look at the binding, close: slots 4, 5, 6 and 15 on a registered port.
    CHECK(Slot<int>(pComp, 5, kPort, hWnd, pPlayer, 9) == 0);
    CHECK(Slot<int>(pComp, 5, kPort, hWnd, pPlayer, 9) == -1);
    const VKM::PortBinding* pBinding = Slot<VKM::PortBinding*>(pComp, 4, kPort);
    CHECK(pBinding != nullptr && pBinding->nPort == kPort && pBinding->hWnd == hWnd &&
          pBinding->pPlayer == pPlayer && pBinding->nUserParam == 9);
    CHECK(Slot<int>(pComp, 15, kPort) == 0);
    CHECK(Slot<int>(pComp, 16, kPort, true) == 0);
    CHECK(Slot<bool>(pComp, 33, kPort) == false);
    CHECK(Slot<int>(pComp, 6, kPort) == 0);
    CHECK(Slot<void*>(pComp, 4, kPort) == nullptr);
    CHECK(Slot<int>(pComp, 6, kPort) == -1);
}

// The factory: one component, shared by copies; slot 0 destroys, and frees on bit 0.
void CheckFactory() {
    COlvaneInstance* pFirst = new COlvaneInstance;
    IOlvaneComponent* pComp = pFirst->CreateOlvaneInstance();
    CHECK(pComp != nullptr && pFirst->CreateOlvaneInstance() == pComp);
    COlvaneInstance* pCopy = new COlvaneInstance(*pFirst);
    COlvaneInstance assigned;
    assigned = *pCopy;
    CHECK(pCopy->CreateOlvaneInstance() == pComp && assigned.CreateOlvaneInstance() == pComp);

    // Slot 0 without bit 0: destroyed, the block still the client's to free.
    CHECK(BlockInUse(pCopy));
    CHECK(Slot<void*>(pCopy, 0, 0u) == pCopy);
    CHECK(BlockInUse(pCopy));
    ::operator delete(pCopy);
    // With bit 0: destroyed and freed, once.
    CHECK(BlockInUse(pFirst));
    CHECK(Slot<void*>(pFirst, 0, 1u) == pFirst);
    CHECK(!BlockInUse(pFirst));
    // The component lives on in the last holder, and delete reaches slot 0 as well.
    CHECK(assigned.CreateOlvaneInstance() == pComp && pComp->GetDataKind(1) == -1);
    COlvaneInstance* pLast = new COlvaneInstance(assigned);
    delete pLast;
    CHECK(!BlockInUse(pLast));
    CHECK(pComp->GetDataKind(1) == -1);

    // Bit 1, the array form of delete[]: the count before the elements, every factory destroyed
    // (the last holders of a second component), the block freed from the count.
    size_t* pCount = static_cast<size_t*>(::operator new(sizeof(size_t) + 3 * sizeof(COlvaneInstance)));
    *pCount = 3;
    COlvaneInstance* pArray = reinterpret_cast<COlvaneInstance*>(pCount + 1);
    new (pArray) COlvaneInstance();
    IOlvaneComponent* pOther = pArray->CreateOlvaneInstance();
    new (pArray + 1) COlvaneInstance(*pArray);
    new (pArray + 2) COlvaneInstance(*pArray);
    CHECK(pOther != nullptr && pOther != pComp && pArray[2].CreateOlvaneInstance() == pOther);
    CHECK(Slot<void*>(pArray, 0, 3u) == pCount);
    CHECK(!BlockInUse(pCount));
    CHECK(_heapchk() == _HEAPOK);
}

#if defined(_MSC_VER)
// The decorated members called as the names they are imported by, for their contracts.
extern "C" void* (*const ImpFactory)(void*)__asm__("__imp_??0COlvaneInstance@VKM@@QEAA@XZ");
extern "C" void* (*const ImpFactoryCopy)(void*,
                                         const void*)__asm__("__imp_??0COlvaneInstance@VKM@@QEAA@AEBV01@@Z");
extern "C" void* (*const ImpFactoryAssign)(void*, const void*)__asm__(
    "__imp_??4COlvaneInstance@VKM@@QEAAAEAV01@AEBV01@@Z");
extern "C" void (*const ImpFactoryDestroy)(void*) __asm__("__imp_??1COlvaneInstance@VKM@@UEAA@XZ");
extern "C" void* (*const ImpComponent)(void*)__asm__("__imp_??0IOlvaneComponent@VKM@@QEAA@XZ");
extern "C" void* (*const ImpComponentCopy)(void*, const void*)__asm__(
    "__imp_??0IOlvaneComponent@VKM@@QEAA@AEBV01@@Z");
extern "C" void* (*const ImpComponentAssign)(void*, const void*)__asm__(
    "__imp_??4IOlvaneComponent@VKM@@QEAAAEAV01@AEBV01@@Z");
extern "C" void (*const ImpComponentDestroy)(void*) __asm__("__imp_??1IOlvaneComponent@VKM@@UEAA@XZ");
extern "C" void* (*const ImpPlayer)(void*)__asm__("__imp_??0IPlayer@VKM@@QEAA@XZ");
extern "C" void* (*const ImpPlayerCopy)(void*, const void*)__asm__("__imp_??0IPlayer@VKM@@QEAA@AEBV01@@Z");
extern "C" void* (*const ImpPlayerAssign)(void*,
                                          const void*)__asm__("__imp_??4IPlayer@VKM@@QEAAAEAV01@AEBV01@@Z");
extern "C" void (*const ImpPlayerDestroy)(void*) __asm__("__imp_??1IPlayer@VKM@@UEAA@XZ");

void CheckContracts() {
    alignas(8) unsigned char a[16], b[16];
    CHECK(ImpFactory(a) == a);
    CHECK(reinterpret_cast<void**>(a)[1] == nullptr);
    IOlvaneComponent* pComp = reinterpret_cast<COlvaneInstance*>(a)->CreateOlvaneInstance();
    CHECK(ImpFactoryCopy(b, a) == b);
    CHECK(reinterpret_cast<void**>(b)[1] == pComp);
    CHECK(ImpFactoryAssign(b, a) == b);
    // Destroyed by name: the memory is the caller's (these lie on the stack), the component stays
    // with the other holder.
    ImpFactoryDestroy(a);
    CHECK(pComp->GetDataKind(1) == -1);
    ImpFactoryDestroy(b);

    // The interfaces' own members, as a derived class's members call them.
    void* (*const ctors[])(void*) = {ImpComponent, ImpPlayer};
    void* (*const copies[])(void*, const void*) = {ImpComponentCopy, ImpPlayerCopy};
    void* (*const assigns[])(void*, const void*) = {ImpComponentAssign, ImpPlayerAssign};
    void (*const dtors[])(void*) = {ImpComponentDestroy, ImpPlayerDestroy};
    for (int i = 0; i < 2; ++i) {
        alignas(8) unsigned char c[8], d[8];
        CHECK(ctors[i](c) == c);
        CHECK(*reinterpret_cast<void**>(c) != nullptr);
        CHECK(copies[i](d, c) == d);
        CHECK(assigns[i](d, c) == d);
        dtors[i](c);
        dtors[i](d);
    }
}
#endif

// The frames: every one is drawn into a fresh 32-bit top-down section and appended to the file.
const int kWidth = 320;
const int kHeight = 240;

struct Frames {
    HANDLE hFile;
    HDC hDC;
    unsigned char* pBits;
};

// Draws port 1 through the plain draw callback; answers how many pixels are not black.
int DrawFrame(Frames& f, IOlvaneComponent* pComp) {
    const size_t nBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    for (size_t i = 0; i < nBytes; ++i) f.pBits[i] = 0;
    pComp->GetDrawCallback()(1, f.hDC, pComp);
    GdiFlush();
    DWORD n = 0;
    WriteFile(f.hFile, f.pBits, static_cast<DWORD>(nBytes), &n, nullptr);
    int nLit = 0;
    for (size_t i = 0; i < nBytes; i += 4) nLit += (f.pBits[i] | f.pBits[i + 1] | f.pBits[i + 2]) != 0;
    return nLit;
}

VKM::TextInfo Label(const wchar_t* sz, int nY) {
    VKM::TextInfo t;
    t.nX = 20;
    t.nY = nY;
    t.nFontSize = 6;
    t.strText = sz;
    t.clrText = RGB(255, 255, 255);
    t.bShow = true;
    return t;
}

// Labels of 2, 5, 7, 8, 14 and 30 characters (either side of the short buffer's 7), outlines
// with a short and a long caption, polylines, a marked point; then labels whose string is not
// to be followed, which draw nothing.
void CheckRecords(IOlvaneComponent* pComp, HWND hWnd, VKM::IPlayer* pPlayer, Frames& f) {
    CHECK(pComp->OpenPort(1, hWnd, pPlayer, 0) == 0);
    // Null records on an open port: refused inside, answered 0 as every element operation is.
    pComp->EnableLineOverlay(1, true);
    pComp->EnablePolylineOverlay(1, true);
    pComp->EnableCircleOverlay(1, true);
    CHECK(pComp->SetTextOverlay(1, nullptr) == 0 && pComp->SetCircleOverlay(1, nullptr) == 0);
    CHECK(pComp->SetLineOverlay(1, nullptr) == 0 && pComp->SetPolylineOverlay(1, nullptr, true) == 0);
    CHECK(pComp->SetImageOverlay(1, static_cast<const std::vector<std::string>*>(nullptr)) == 0);
    CHECK(pComp->UpdateImageOverlay(1, nullptr) == 0 && pComp->SetRuleConfig(1, nullptr, 0) == -1);
    pComp->EnableTextOverlay(1, true);
    const int nBlank = DrawFrame(f, pComp);
    const wchar_t* labels[] = {L"G3",       L"Gate3",         L"Gate 12",
                               L"Gate 123", L"North gate 14", L"Loading bay north, gate 14"};
    for (const wchar_t* sz : labels) {
        const VKM::TextInfo t = Label(sz, 120);
        CHECK(pComp->SetTextOverlay(1, &t) == 0);
        if (DrawFrame(f, pComp) <= nBlank) {
            Say("FAILED: the label '%ls' drew nothing\n", sz);
            ++g_nFailures;
        }
    }

    std::vector<VKM::LineInfo> lines;
    VKM::LineInfo line;
    line.clrLine = RGB(0, 255, 0);
    line.nLineWidth = 2;
    line.vecPoints.push_back(POINT{30, 30});
    line.vecPoints.push_back(POINT{150, 30});
    line.vecPoints.push_back(POINT{150, 100});
    line.strText = L"Zone";
    lines.push_back(line);
    line.nOrder = 1;
    line.vecPoints[0] = POINT{170, 130};
    line.strText = L"Zone with a caption long enough for the heap";
    lines.push_back(line);
    std::vector<VKM::PolylineInfo> polylines;
    VKM::PolylineInfo poly;
    poly.clrLine = RGB(255, 128, 0);
    poly.nLineWidth = 3;
    poly.vecPoints.push_back(POINT{10, 200});
    poly.vecPoints.push_back(POINT{100, 180});
    poly.vecPoints.push_back(POINT{300, 220});
    polylines.push_back(poly);
    const VKM::TextInfo none = Label(L"", 120);
    pComp->SetTextOverlay(1, &none);
    pComp->EnableLineOverlay(1, true);
    pComp->EnablePolylineOverlay(1, true);
    CHECK(pComp->SetLineOverlay(1, &lines) == 0);
    CHECK(pComp->SetPolylineOverlay(1, &polylines, false) == 0);
    VKM::TextInfo mark = Label(L"Cam 2", 60);
    mark.nX = 250;
    mark.bMarker = true;
    pComp->EnableCircleOverlay(1, true);
    CHECK(pComp->SetCircleOverlay(1, &mark) == 0);
    std::vector<std::string> paths;
    paths.push_back("i.png");
    paths.push_back(OLVANE_ICON_PATH);
    CHECK(pComp->SetImageOverlay(1, &paths) == 0);
    std::vector<VKM::ImageInfo> images;
    VKM::ImageInfo icon;
    icon.nX = 280;
    icon.nY = 200;
    icon.nImageType = 1;
    icon.bShow = true;
    images.push_back(icon);
    pComp->EnableImageOverlay(1, true);
    CHECK(pComp->UpdateImageOverlay(1, &images) == 0);
    const int nAll = DrawFrame(f, pComp);
    CHECK(nAll > nBlank);
    pComp->EnableLineOverlay(1, false);
    pComp->EnablePolylineOverlay(1, false);
    pComp->EnableCircleOverlay(1, false);
    pComp->EnableImageOverlay(1, false);

    // A size beyond the capacity, and a heap capacity with a null pointer: not followed.
    struct Fields {
        void* p;
        size_t n2;
        size_t nSize;
        size_t nCapacity;
    };
    const Fields broken[] = {{nullptr, 0, 100, 7}, {nullptr, 0, 5, 20}, {nullptr, 0, 1000000, 999999}};
    for (const Fields& b : broken) {
        VKM::TextInfo t = Label(L"Gate 123", 120);
        unsigned char saved[32];
        unsigned char* pString = reinterpret_cast<unsigned char*>(&t.strText);
        for (int i = 0; i < 32; ++i) saved[i] = pString[i];
        const unsigned char* pFields = reinterpret_cast<const unsigned char*>(&b);
        for (int i = 0; i < 32; ++i) pString[i] = i < 8 ? saved[i] : pFields[i];
        if (b.nCapacity == 20) *reinterpret_cast<void**>(pString) = nullptr;
        CHECK(pComp->SetTextOverlay(1, &t) == 0);
        CHECK(DrawFrame(f, pComp) == nBlank);
        for (int i = 0; i < 32; ++i) pString[i] = saved[i];  // the client's own string, to free
    }
    CHECK(pComp->ClosePort(1) == 0);
}

// The player's operations are reached at slots 1 to 3 and its slot 0 is never called.
void CheckPlayer(IOlvaneComponent* pComp, HWND hWnd, Frames& f) {
    Calls calls;
    {
        Player player(calls);
        CHECK(pComp->OpenPort(2, hWnd, &player, 0) == 0);
        pComp->GetDrawCallback()(2, f.hDC, pComp);
        CHECK(calls.nFrameNumber == 1 && calls.nFrameRate == 0);
        char szBlock[] = "{}";
        pComp->GetDataCallback()(szBlock, 5, 2, 0, nullptr, pComp->GetPortContext(2));
        CHECK(calls.nFrameRate == 1 && calls.nFrameNumber == 2);
        CHECK(pComp->ClosePort(2) == 0);
        CHECK(calls.nReserved == 0 && calls.nDestroyed == 0);
    }
    CHECK(calls.nDestroyed == 1);

    // A player's own slot 0 destroys the whole player (its destructor runs), freeing on bit 0
    // only: for a GCC client that slot is the interface's, which dispatches to the player's.
    Player* pKept = new Player(calls);
    CHECK(Slot<void*>(pKept, 0, 0u) == pKept);
    CHECK(calls.nDestroyed == 2 && BlockInUse(pKept));
    ::operator delete(pKept);
    Player* pFreed = new Player(calls);
    CHECK(Slot<void*>(pFreed, 0, 1u) == pFreed);
    CHECK(calls.nDestroyed == 3 && !BlockInUse(pFreed));
}

int Run() {
    const HWND hWnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    CHECK(hWnd != nullptr);
    Frames f{};
    f.hFile = CreateFileA("frames-" CLIENT_ABI ".bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(f.hFile != INVALID_HANDLE_VALUE);
    f.hDC = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kWidth;
    bmi.bmiHeader.biHeight = -kHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    const HBITMAP hBitmap = CreateDIBSection(f.hDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    CHECK(hBitmap != nullptr && pBits != nullptr);
    if (g_nFailures) return 1;
    f.pBits = static_cast<unsigned char*>(pBits);
    const HGDIOBJ hOld = SelectObject(f.hDC, hBitmap);

    CheckFactory();
#if defined(_MSC_VER)
    CheckContracts();
#endif
    {
        COlvaneInstance factory;
        IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        Calls calls;
        Player player(calls);
        CheckSlots(pComp, hWnd, &player);
        CheckRecords(pComp, hWnd, &player, f);
        CheckPlayer(pComp, hWnd, f);
    }

    SelectObject(f.hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(f.hDC);
    CloseHandle(f.hFile);
    DestroyWindow(hWnd);
    Say("%s client: %d failed checks\n", CLIENT_ABI, g_nFailures);
    return g_nFailures ? 1 : 0;
}

}  // namespace

#if defined(_MSC_VER)
extern "C" int ClientMain() {
    ExitProcess(static_cast<UINT>(Run()));
}
#else
int main() {
    return Run();
}
#endif
