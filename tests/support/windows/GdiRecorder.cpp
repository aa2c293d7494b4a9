// The draw log, live-object counts and failure injection of win32/drawlog.h on Windows, where the
// drawing calls go to the real GDI: the test program records them itself. At start-up it points
// the import slots of gdi32 and msimg32 functions in its own module, Olvane.dll and Quillet.dll at
// recorders, which call the real function (found in the DLL itself, never through a slot), then
// log the call with the state the DC drew with, read back from GDI.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/GdiKinds.h"
#include "win32/drawlog.h"
#include "win32/win32.h"

namespace {

// Keeps draw logs, live handles and pending failures behind one mutex, fed by recorders that are
// written into import tables before main. A drawing recorder calls the real function, checks that
// the DC is logged, and hands an entry to Log, which adds the DC's state. A creation recorder of a
// kind that can be refused asks FailNow first and reports a new handle to Created. Heap blocks are
// tracked in a similar way under a second mutex. The functions at the end switch, read and clear
// the logs, arm failures and give the counts.
std::mutex g_mutex;
std::map<HDC, std::vector<DrawLogEntry>> g_logs;  // the DCs whose log is on
// The enum's value is the index, so a new kind needs a larger array here and in g_nFail.
std::set<HGDIOBJ> g_live[4];                      // by GdiCreateKind
// Creations of each kind still to be refused: set by HostFailNextCreate, counted down by FailNow.
int g_nFail[4] = {};

template <typename F>
F Real(const char* dll, const char* name) {
    // GetModuleHandleA finds only a DLL that is already loaded, and GetProcAddress reads its
    // export table, which the patching leaves alone.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), name)));
}

// The real functions the recorders and the state read-back call.
struct RealGdi {
    decltype(&GetCurrentObject) getCurrentObject =
        Real<decltype(&GetCurrentObject)>("gdi32.dll", "GetCurrentObject");
    decltype(&GetObjectW) getObjectW = Real<decltype(&GetObjectW)>("gdi32.dll", "GetObjectW");
    decltype(&GetStockObject) getStockObject = Real<decltype(&GetStockObject)>("gdi32.dll", "GetStockObject");
    decltype(&GetTextColor) getTextColor = Real<decltype(&GetTextColor)>("gdi32.dll", "GetTextColor");
    decltype(&GetBkMode) getBkMode = Real<decltype(&GetBkMode)>("gdi32.dll", "GetBkMode");
    decltype(&GetDCPenColor) getDCPenColor = Real<decltype(&GetDCPenColor)>("gdi32.dll", "GetDCPenColor");
    decltype(&GetObjectType) getObjectType = Real<decltype(&GetObjectType)>("gdi32.dll", "GetObjectType");
};
const RealGdi& real() {
    // Built at the first use, so the lookups run once, and the language makes that first use safe
    // between threads.
    static const RealGdi r;
    return r;
}

// Gives the stock number of a handle, such as 5 for NULL_BRUSH, or -1 for an object that was
// created. A null h must not match, because GetStockObject answers null for a number with no
// object, such as 9.
int StockIndex(HGDIOBJ h) {
    for (int i = 0; i <= DC_PEN; ++i)
        if (h && real().getStockObject(i) == h) return i;
    return -1;
}

// Fills the state fields from what the DC has selected now.
void ReadState(HDC hdc, DrawLogEntry& e) {
    const RealGdi& r = real();
    HGDIOBJ pen = r.getCurrentObject(hdc, OBJ_PEN);
    // The colour of the DC pen belongs to the DC and not to the pen object, so it is asked of the
    // DC.
    if (pen == r.getStockObject(DC_PEN)) {
        e.penStyle = PS_SOLID;
        e.penWidth = 0;
        e.penColor = r.getDCPenColor(hdc);
    } else {
        LOGPEN lp{};
        // The fields are taken only when a whole LOGPEN came back; otherwise the entry keeps its
        // defaults.
        if (r.getObjectW(pen, sizeof lp, &lp) == sizeof lp) {
            e.penStyle = int(lp.lopnStyle);
            e.penWidth = int(lp.lopnWidth.x);
            e.penColor = lp.lopnColor;
        }
    }
    e.nullBrush = r.getCurrentObject(hdc, OBJ_BRUSH) == r.getStockObject(NULL_BRUSH);
    LOGFONTW lf{};
    // The height is kept with its sign: a negative lfHeight asks for a character height, a
    // positive one for a cell height.
    if (r.getObjectW(r.getCurrentObject(hdc, OBJ_FONT), sizeof lf, &lf) == sizeof lf) {
        e.fontHeight = int(lf.lfHeight);
        e.fontWidth = int(lf.lfWidth);
    }
    e.textColor = r.getTextColor(hdc);
    e.bkMode = r.getBkMode(hdc);
}

// Looks the DC up again, since its log may have been switched off after Logged answered. The state
// is read after the real call, so a SetTextColor entry already carries the new colour. At
// kDrawLogLimit entries later calls are dropped and the earliest stay. ReadState runs under the
// mutex, which is not recursive, so it must not reach a recorder.
void Log(HDC hdc, DrawLogEntry e) {
    std::lock_guard lock(g_mutex);
    auto it = g_logs.find(hdc);
    if (it == g_logs.end() || it->second.size() >= kDrawLogLimit) return;
    ReadState(hdc, e);
    it->second.push_back(std::move(e));
}

// Lets a recorder skip building an entry for a DC nobody watches. The lock is released on return,
// before Log takes it again.
bool Logged(HDC hdc) {
    std::lock_guard lock(g_mutex);
    return g_logs.count(hdc) != 0;
}

// Fills only what every call has; the recorder adds text or object details, and Log adds the DC
// state.
DrawLogEntry Entry(const char* call, std::vector<long long> args, long long result) {
    DrawLogEntry e;
    e.call = call;
    e.args = std::move(args);
    e.result = result;
    return e;
}

// True when a pending failure of this kind is to answer the creation.
bool FailNow(GdiCreateKind kind) {
    std::lock_guard lock(g_mutex);
    int& n = g_nFail[int(kind)];
    // With 2 armed, two creations are refused and the third reaches GDI.
    if (n <= 0) return false;
    --n;
    return true;
}

void Created(GdiCreateKind kind, HGDIOBJ h) {
    // A null handle is a creation that GDI itself refused, so there is nothing alive to count.
    if (!h) return;
    std::lock_guard lock(g_mutex);
    g_live[int(kind)].insert(h);
}

// Handles go into the log as integers, through intptr_t so that none of their bits are lost.
long long H(const void* h) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(h));
}

// ---- the recorders: each calls the real function, then logs ----

#define REAL(dll, name) static const auto real_##name = Real<decltype(&name)>(dll, #name)

// A refusal answers null without calling GDI, so no handle exists and none is counted. The static
// made by REAL is looked up at the first call and reused afterwards.
HPEN WINAPI RecCreatePen(int style, int width, COLORREF color) {
    REAL("gdi32.dll", CreatePen);
    if (FailNow(GdiCreateKind::Pen)) return nullptr;
    HPEN h = real_CreatePen(style, width, color);
    Created(GdiCreateKind::Pen, h);
    return h;
}
HFONT WINAPI RecCreateFontIndirectW(const LOGFONTW* lf) {
    REAL("gdi32.dll", CreateFontIndirectW);
    if (FailNow(GdiCreateKind::Font)) return nullptr;
    HFONT h = real_CreateFontIndirectW(lf);
    Created(GdiCreateKind::Font, h);
    return h;
}
// Shares the Font count and the pending Font failures with the wide version.
HFONT WINAPI RecCreateFontIndirectA(const LOGFONTA* lf) {
    REAL("gdi32.dll", CreateFontIndirectA);
    if (FailNow(GdiCreateKind::Font)) return nullptr;
    HFONT h = real_CreateFontIndirectA(lf);
    Created(GdiCreateKind::Font, h);
    return h;
}
HBITMAP WINAPI RecCreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                                   DWORD offset) {
    REAL("gdi32.dll", CreateDIBSection);
    // A refusal does not write *bits, so the caller's pointer keeps the value it had before the
    // call.
    if (FailNow(GdiCreateKind::Bitmap)) return nullptr;
    HBITMAP h = real_CreateDIBSection(hdc, bmi, usage, bits, section, offset);
    Created(GdiCreateKind::Bitmap, h);
    return h;
}
// The image class of Olvane.dll: each load opens its file first (a kept picture's identity, or
// the file to decode), so a refused open is a failed load, as when decoding runs out of memory on
// Linux; and each decoded picture holds a DC of its own, the only DCs that module makes, so its
// live DCs are its live pictures (held by images or kept by its cache).
HANDLE WINAPI RecCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templ) {
    REAL("kernel32.dll", CreateFileW);
    if (FailNow(GdiCreateKind::Picture)) {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null. The last error
        // is set here because the real call that would set it does not run.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return real_CreateFileW(name, access, share, security, disposition, flags, templ);
}
// Only counts. A pending Picture failure is spent in RecCreateFileW, so this creation goes through
// even while one is armed.
HDC WINAPI RecCreateCompatibleDC(HDC hdc) {
    REAL("gdi32.dll", CreateCompatibleDC);
    HDC h = real_CreateCompatibleDC(hdc);
    Created(GdiCreateKind::Picture, h);
    return h;
}
// A handle deleted is alive no more, whatever its kind.
BOOL Deleted(BOOL ok, HGDIOBJ h) {
    // A handle that GDI would not delete stays counted. DeleteObject is not told the kind, so the
    // handle is looked for in every set.
    if (ok) {
        std::lock_guard lock(g_mutex);
        for (auto& live : g_live) live.erase(h);
    }
    return ok;
}
BOOL WINAPI RecDeleteDC(HDC hdc) {
    REAL("gdi32.dll", DeleteDC);
    return Deleted(real_DeleteDC(hdc), hdc);
}

BOOL WINAPI RecDeleteObject(HGDIOBJ h) {
    REAL("gdi32.dll", DeleteObject);
    return Deleted(real_DeleteObject(h), h);
}
// The argument logged is the new object and the result is the one it replaced, so a test can see
// whether a drawing routine put the old object back.
HGDIOBJ WINAPI RecSelectObject(HDC hdc, HGDIOBJ h) {
    REAL("gdi32.dll", SelectObject);
    HGDIOBJ old = real_SelectObject(hdc, h);
    if (Logged(hdc)) {
        DrawLogEntry e = Entry("SelectObject", {H(h)}, H(old));
        // The kind is asked of h itself. A null or deleted handle has no type and is logged as
        // "invalid", as is any type without a case here.
        switch (real().getObjectType(h)) {
            case OBJ_PEN:
                e.object = "pen";
                break;
            case OBJ_BRUSH:
                e.object = "brush";
                break;
            case OBJ_FONT:
                e.object = "font";
                break;
            case OBJ_BITMAP:
                e.object = "bitmap";
                break;
            default:
                e.object = "invalid";
                break;
        }
        e.stockObject = StockIndex(h);
        Log(hdc, std::move(e));
    }
    return old;
}
// The result is the mode before the call, while the entry's bkMode is the one after it: setting
// TRANSPARENT on a new DC logs argument 1, result 2 and bkMode 1.
int WINAPI RecSetBkMode(HDC hdc, int mode) {
    REAL("gdi32.dll", SetBkMode);
    const int r = real_SetBkMode(hdc, mode);
    if (Logged(hdc)) Log(hdc, Entry("SetBkMode", {mode}, r));
    return r;
}
COLORREF WINAPI RecSetTextColor(HDC hdc, COLORREF c) {
    REAL("gdi32.dll", SetTextColor);
    const COLORREF r = real_SetTextColor(hdc, c);
    // COLORREF is unsigned, so a failed call's CLR_INVALID is logged as 4294967295 and not as -1.
    if (Logged(hdc)) Log(hdc, Entry("SetTextColor", {(long long)c}, (long long)r));
    return r;
}
// This colour shows in an entry's penColor only while the stock DC pen is selected, since
// ReadState takes other pens' colours from the pen.
COLORREF WINAPI RecSetDCPenColor(HDC hdc, COLORREF c) {
    REAL("gdi32.dll", SetDCPenColor);
    const COLORREF r = real_SetDCPenColor(hdc, c);
    if (Logged(hdc)) Log(hdc, Entry("SetDCPenColor", {(long long)c}, (long long)r));
    return r;
}
BOOL WINAPI RecMoveToEx(HDC hdc, int x, int y, LPPOINT pt) {
    REAL("gdi32.dll", MoveToEx);
    const BOOL r = real_MoveToEx(hdc, x, y, pt);
    // The previous position that GDI writes to pt is left out of the entry.
    if (Logged(hdc)) Log(hdc, Entry("MoveToEx", {x, y}, r));
    return r;
}
BOOL WINAPI RecLineTo(HDC hdc, int x, int y) {
    REAL("gdi32.dll", LineTo);
    const BOOL r = real_LineTo(hdc, x, y);
    if (Logged(hdc)) Log(hdc, Entry("LineTo", {x, y}, r));
    return r;
}
BOOL WINAPI RecPolyline(HDC hdc, const POINT* pts, int n) {
    REAL("gdi32.dll", Polyline);
    const BOOL r = real_Polyline(hdc, pts, n);
    if (Logged(hdc)) {
        // The count comes first and then the coordinates in pairs, so three points give seven
        // arguments and point i starts at index 1 + 2 * i. A null pts leaves the count alone.
        std::vector<long long> args{n};
        for (int i = 0; pts && i < n; ++i) args.push_back(pts[i].x), args.push_back(pts[i].y);
        Log(hdc, Entry("Polyline", std::move(args), r));
    }
    return r;
}
BOOL WINAPI RecEllipse(HDC hdc, int l, int t, int r_, int b) {
    REAL("gdi32.dll", Ellipse);
    const BOOL r = real_Ellipse(hdc, l, t, r_, b);
    // The entry's nullBrush tells an outline from a filled shape, here and in RecRectangle.
    if (Logged(hdc)) Log(hdc, Entry("Ellipse", {l, t, r_, b}, r));
    return r;
}
BOOL WINAPI RecRectangle(HDC hdc, int l, int t, int r_, int b) {
    REAL("gdi32.dll", Rectangle);
    const BOOL r = real_Rectangle(hdc, l, t, r_, b);
    if (Logged(hdc)) Log(hdc, Entry("Rectangle", {l, t, r_, b}, r));
    return r;
}
BOOL WINAPI RecTextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) {
    REAL("gdi32.dll", TextOutW);
    const BOOL r = real_TextOutW(hdc, x, y, s, c);
    if (Logged(hdc)) {
        DrawLogEntry e = Entry("TextOutW", {x, y, c}, r);
        // TextOutW takes a length and needs no terminator, so exactly c UTF-16 units are copied.
        // With a null string or no length the call is still logged, with empty wtext.
        if (s && c > 0) e.wtext.assign(s, size_t(c));
        Log(hdc, std::move(e));
    }
    return r;
}
BOOL WINAPI RecTextOutA(HDC hdc, int x, int y, LPCSTR s, int c) {
    REAL("gdi32.dll", TextOutA);
    const BOOL r = real_TextOutA(hdc, x, y, s, c);
    if (Logged(hdc)) {
        DrawLogEntry e = Entry("TextOutA", {x, y, c}, r);
        // The bytes go to text and not to wtext, and c counts bytes, so a two-byte character of
        // the code page counts as 2.
        if (s && c > 0) e.text.assign(s, size_t(c));
        Log(hdc, std::move(e));
    }
    return r;
}
BOOL WINAPI RecStretchBlt(HDC d, int xd, int yd, int wd, int hd, HDC s, int xs, int ys, int ws, int hs,
                          DWORD rop) {
    REAL("gdi32.dll", StretchBlt);
    const BOOL r = real_StretchBlt(d, xd, yd, wd, hd, s, xs, ys, ws, hs, rop);
    // Logged for the destination DC only. The source DC is not among the arguments, so the source
    // rectangle starts at index 4 and rop is index 8.
    if (Logged(d)) Log(d, Entry("StretchBlt", {xd, yd, wd, hd, xs, ys, ws, hs, (long long)rop}, r));
    return r;
}
BOOL WINAPI RecAlphaBlend(HDC d, int xd, int yd, int wd, int hd, HDC s, int xs, int ys, int ws, int hs,
                          BLENDFUNCTION f) {
    REAL("msimg32.dll", AlphaBlend);
    const BOOL r = real_AlphaBlend(d, xd, yd, wd, hd, s, xs, ys, ws, hs, f);
    // The blend function is spread over the last four arguments, with SourceConstantAlpha at index
    // 10 and AlphaFormat at index 11.
    if (Logged(d))
        Log(d, Entry("AlphaBlend",
                     {xd, yd, wd, hd, xs, ys, ws, hs, f.BlendOp, f.BlendFlags, f.SourceConstantAlpha,
                      f.AlphaFormat},
                     r));
    return r;
}

struct Hook {
    const char* name;
    void* recorder;
};
// The name must match the imported one exactly, and the recorder must have the real function's
// signature and calling convention, because the cast to void* hides any difference from the
// compiler.
const Hook kHooks[] = {
    {"CreatePen", reinterpret_cast<void*>(&RecCreatePen)},
    {"CreateFontIndirectW", reinterpret_cast<void*>(&RecCreateFontIndirectW)},
    {"CreateFontIndirectA", reinterpret_cast<void*>(&RecCreateFontIndirectA)},
    {"CreateDIBSection", reinterpret_cast<void*>(&RecCreateDIBSection)},
    {"DeleteObject", reinterpret_cast<void*>(&RecDeleteObject)},
    {"SelectObject", reinterpret_cast<void*>(&RecSelectObject)},
    {"SetBkMode", reinterpret_cast<void*>(&RecSetBkMode)},
    {"SetTextColor", reinterpret_cast<void*>(&RecSetTextColor)},
    {"SetDCPenColor", reinterpret_cast<void*>(&RecSetDCPenColor)},
    {"MoveToEx", reinterpret_cast<void*>(&RecMoveToEx)},
    {"LineTo", reinterpret_cast<void*>(&RecLineTo)},
    {"Polyline", reinterpret_cast<void*>(&RecPolyline)},
    {"Ellipse", reinterpret_cast<void*>(&RecEllipse)},
    {"Rectangle", reinterpret_cast<void*>(&RecRectangle)},
    {"TextOutW", reinterpret_cast<void*>(&RecTextOutW)},
    {"TextOutA", reinterpret_cast<void*>(&RecTextOutA)},
    {"StretchBlt", reinterpret_cast<void*>(&RecStretchBlt)},
    {"AlphaBlend", reinterpret_cast<void*>(&RecAlphaBlend)},
};
// Kept apart from kHooks because these go into Olvane.dll alone; a memory DC that the test program
// makes for itself must not count as a picture.
const Hook kImageHooks[] = {
    {"CreateFileW", reinterpret_cast<void*>(&RecCreateFileW)},
    {"CreateCompatibleDC", reinterpret_cast<void*>(&RecCreateCompatibleDC)},
    {"DeleteDC", reinterpret_cast<void*>(&RecDeleteDC)},
};

// The component's and the engine's own heap blocks, through their C library's malloc, calloc,
// realloc and free (msvcrt's, as MinGW builds them), so that what a component's life leaves
// behind is found by count. A block another module made and one of these frees is not theirs.
std::mutex g_heapMutex;
// Callers hold g_heapMutex. The heap hooks are not put into the test program's module, so the
// set's own nodes are not tracked and inserting one does not come back for the mutex.
std::unordered_set<void*>& Blocks() {
    static auto* blocks = new std::unordered_set<void*>;  // never destroyed: frees come late
    return *blocks;
}
void Allocated(void* p) {
    // A failed allocation returns null and adds no block.
    if (!p) return;
    std::lock_guard lock(g_heapMutex);
    Blocks().insert(p);
}
void* __cdecl RecMalloc(size_t n) {
    static const auto real_malloc = Real<void* (*)(size_t)>("msvcrt.dll", "malloc");
    void* p = real_malloc(n);
    Allocated(p);
    return p;
}
void* __cdecl RecCalloc(size_t n, size_t size) {
    static const auto real_calloc = Real<void* (*)(size_t, size_t)>("msvcrt.dll", "calloc");
    void* p = real_calloc(n, size);
    Allocated(p);
    return p;
}
void* __cdecl RecRealloc(void* p, size_t n) {
    static const auto real_realloc = Real<void* (*)(void*, size_t)>("msvcrt.dll", "realloc");
    void* q = real_realloc(p, n);
    // A block resized in place is erased and then added again, so the count stays the same. With a
    // null p, realloc acts as malloc and there is nothing to erase.
    if (p && (q || n == 0)) {  // moved, or freed by a size of 0; a failed one keeps p
        std::lock_guard lock(g_heapMutex);
        Blocks().erase(p);
    }
    Allocated(q);
    return q;
}
void __cdecl RecFree(void* p) {
    static const auto real_free = Real<void (*)(void*)>("msvcrt.dll", "free");
    // The block leaves the set before it is freed. Once freed, its address can be handed to
    // another thread at once, and a later erase would drop that thread's new block.
    if (p) {
        std::lock_guard lock(g_heapMutex);
        Blocks().erase(p);
    }
    real_free(p);
}
const Hook kHeapHooks[] = {
    {"malloc", reinterpret_cast<void*>(&RecMalloc)},
    {"calloc", reinterpret_cast<void*>(&RecCalloc)},
    {"realloc", reinterpret_cast<void*>(&RecRealloc)},
    {"free", reinterpret_cast<void*>(&RecFree)},
};

// Points the module's import slots of the hooked functions at their recorders.
template <size_t N>
void PatchModule(HMODULE module, const Hook (&hooks)[N], std::initializer_list<const char*> dlls) {
    // A null module is a DLL that this program has not loaded, so there is nothing to patch.
    if (!module) return;
    // A module handle is the address where its image is loaded, and the offsets in the headers
    // below count from there.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    // The list of imported DLLs ends with an all-zero descriptor, hence the test on Name.
    // Functions that a module finds with GetProcAddress have no slot here and are not recorded.
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
         ++imp) {
        const char* dll = reinterpret_cast<const char*>(base + imp->Name);
        // Import tables spell DLL names in differing case, so the comparison ignores it.
        if (std::none_of(dlls.begin(), dlls.end(), [dll](const char* d) { return _stricmp(dll, d) == 0; }))
            continue;
        // Two parallel arrays: one still holds the function names, the other holds the addresses
        // that the loader filled in. They must advance together, so that each name belongs to the
        // slot being changed.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& hook : hooks) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0) continue;
                DWORD old = 0;
                // The slot's page may be read-only once the module is loaded, so it is made
                // writable for the one store and then given its former protection. If that is
                // refused, the slot keeps the real function.
                if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.recorder);
                    VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                }
            }
        }
    }
}

// Before main: the program's own module, and the component's and the engine's DLLs where the
// program loads them.
const bool g_bPatched = [] {
    // A null name stands for the program's own module, and the cast gives the list a single
    // element type. This initializer stands after the tables it uses, since objects of one source
    // file are initialized in order.
    for (const wchar_t* module : {static_cast<const wchar_t*>(nullptr), L"Olvane.dll", L"Quillet.dll"})
        PatchModule(GetModuleHandleW(module), kHooks, {"gdi32.dll", "msimg32.dll"});
    PatchModule(GetModuleHandleW(L"Olvane.dll"), kImageHooks, {"gdi32.dll", "kernel32.dll"});
    // Blocks that these DLLs allocated before this point are not in the set, and freeing them
    // later does not change the count.
    for (const wchar_t* module : {L"Olvane.dll", L"Quillet.dll", L"qvconfigsdk.dll"})
        PatchModule(GetModuleHandleW(module), kHeapHooks, {"msvcrt.dll"});
    return true;
}();

}  // namespace

void HostEnableDrawLog(HDC hdc, bool bEnable) {
    std::lock_guard lock(g_mutex);
    // Enabling a DC that is already logged empties its log. Disabling throws the entries away, so
    // they must be read first.
    if (bEnable)
        g_logs[hdc].clear();
    else
        g_logs.erase(hdc);
}

std::vector<DrawLogEntry> HostGetDrawLog(HDC hdc) {
    std::lock_guard lock(g_mutex);
    auto it = g_logs.find(hdc);
    // The caller gets a copy that later drawing does not change. A DC that is not logged and one
    // with no entries both give an empty vector.
    return it == g_logs.end() ? std::vector<DrawLogEntry>{} : it->second;
}

void HostClearDrawLog(HDC hdc) {
    std::lock_guard lock(g_mutex);
    // Looked up with find, because operator[] would start a log for a DC that has none.
    auto it = g_logs.find(hdc);
    if (it != g_logs.end()) it->second.clear();
}

void HostFailNextCreate(GdiCreateKind kind, int nCount) {
    std::lock_guard lock(g_mutex);
    // Replaces the pending count and does not add to it: 3 followed by 1 leaves 1, and zero or
    // less cancels what was armed.
    g_nFail[int(kind)] = std::max(nCount, 0);
}

int HostGetLiveObjectCount(GdiCreateKind kind) {
    std::lock_guard lock(g_mutex);
    return int(g_live[int(kind)].size());
}

int rec::LiveComponentAllocations() {
    std::lock_guard lock(g_heapMutex);
    // One total for all the modules with heap hooks, so a leak shows as a difference between two
    // readings and not by module.
    return int(Blocks().size());
}
