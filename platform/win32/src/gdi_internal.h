// Internal model of the layer: objects behind the handles, the handle table, and device
// contexts with their state. Not part of the public headers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text_engine.h"
#include "win32/drawlog.h"
#include "win32/types.h"

namespace w32 {

enum class Kind : uint8_t { None = 0, DC = 1, Pen, Brush, Font, Bitmap, Window };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object();  // takes a counted object off its live count
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    uintptr_t handle = 0;
    int stock_index = -1;  // GetStockObject index, -1 for created objects
    // How many DCs hold this bitmap selected; raised only under its handle's lock, so that a
    // concurrent DeleteObject sees it. Pens, brushes and fonts do not count theirs.
    std::atomic<int> selections{0};
    // A bitmap deleted while selected lives on, handle and all, until its DC lets it go.
    std::atomic<bool> delete_pending{false};

    bool counted = false;  // on the live count of its kind (HostGetLiveObjectCount)

    bool is_stock() const { return stock_index >= 0; }
};

struct Pen final : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;  // as created
    COLORREF color = 0;
    bool dc_pen = false;  // colour comes from the DC (stock DC_PEN)
};

struct Brush final : Object {
    Brush() : Object(Kind::Brush) {}
    bool null_brush = false;
    bool dc_brush = false;  // colour comes from the DC (stock DC_BRUSH)
    COLORREF color = 0;
};

struct Font final : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW lf{};
    text::FontKey key;  // identifies the realised font in the text cache
};

// A 32-bit surface. A DIB section owns its pixels; a host surface lies over the caller's memory;
// the stock bitmap of a fresh DC has none.
struct Bitmap final : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    std::unique_ptr<uint32_t[]> pixels;  // a DIB section's own storage
    uint32_t* bits = nullptr;            // the first row in memory; null for the stock bitmap
    ptrdiff_t stride = 0;                // pixels from one row in memory to the next
    int width = 0;
    int height = 0;
    bool bottom_up = false;
};

struct Window final : Object {
    Window() : Object(Kind::Window) {}
    int x = 0, y = 0, width = 0, height = 0;  // guarded by the window lock in window_memory.cpp
};

// A view of the pixels of the bitmap selected into a DC: row y at origin + y * stride.
struct SurfaceView {
    uint32_t* origin = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return origin == nullptr || width <= 0 || height <= 0; }
    uint32_t* row(int y) const { return origin + y * stride; }
};

SurfaceView view_of(const Bitmap& bm);

// A colour as a pixel of a 32-bit BGRA surface; GDI leaves the top byte 0 where it draws.
inline uint32_t to_pixel(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

struct DeviceContext final : Object {
    DeviceContext() : Object(Kind::DC) {}
    std::mutex mutex;  // every use of the fields below holds it
    bool alive = true;
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int stretch_mode = BLACKONWHITE;
    POINT pos{0, 0};
    COLORREF dc_pen_color = RGB(0, 0, 0);
    COLORREF dc_brush_color = RGB(255, 255, 255);
    bool log_enabled = false;
    std::vector<DrawLogEntry> log;

    SurfaceView surface() const { return bitmap ? view_of(*bitmap) : SurfaceView{}; }
};

// The handle table: every handle the layer gives out, of every kind. A handle names a slot and
// the slot's generation, so a stale handle cannot reach a newer object in its slot. Each slot has
// a lock of its own, held for a few instructions: threads creating, selecting and deleting objects
// never wait for one another unless they use the same handle. Only when a thread has freed many
// slots, or runs out of freed ones, does it hand a batch to or take one from the other threads
// under a lock.
class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The object's handle, or 0 when no slot can be had (memory, or a million live handles).
    uintptr_t insert(std::shared_ptr<Object> obj);
    std::shared_ptr<Object> find(const void* handle);
    template <class T>
    std::shared_ptr<T> find(const void* handle, Kind kind) {
        std::shared_ptr<Object> obj = find(handle);
        if (!obj || obj->kind != kind) return nullptr;
        return std::static_pointer_cast<T>(obj);
    }
    // Finds an object of the kinds a DC can select and counts one more selection, atomically
    // with respect to remove(). A bitmap already selected elsewhere is refused (bitmap_busy).
    std::shared_ptr<Object> find_for_select(const void* handle, bool& bitmap_busy);
    // Removes a created object from the table. A selected pen, brush or font goes at once (the
    // DC keeps using it until it is deselected); a selected bitmap is marked for deletion when its
    // DC lets it go (Pending). Stock objects stay.
    enum class RemoveResult { Removed, Stock, Pending, Unknown };
    RemoveResult remove(const void* handle, std::shared_ptr<Object>& removed);
    // Gives up one selection of a bitmap; the last one completes a deletion that waited for it
    // (handing the object out in `removed`), under the handle's lock, so that it cannot cross a
    // DeleteObject deciding to wait.
    void deselect(Object& bitmap, std::shared_ptr<Object>& removed);
    // Removes a DC or window by handle, whatever its selections.
    std::shared_ptr<Object> take(const void* handle, Kind kind);

    // Handles: the kind in the low byte (so that handles of different kinds differ even to the
    // eye), then the slot, then its generation.
    static constexpr unsigned kSlotBits = 20;
    static constexpr unsigned kChunkBits = 10;  // slots are made a chunk at a time
    static constexpr uint32_t kSlots = uint32_t(1) << kSlotBits;

    struct Slot;
    struct FreeSlots;  // the slots one thread has freed

private:
    struct FreeSlotsGuard;  // gives a thread's freed slots back at its end
    void give_back(const uint32_t* slots, size_t n);
    size_t take_batch(uint32_t* out, size_t most);
    static void guard(FreeSlots& own);
    Slot* slot_of(uintptr_t handle) const;
    Slot* slot_at(uint32_t index);
    uint32_t new_slot();
    void free_slot(uint32_t index);

    static constexpr uint32_t kChunks = kSlots >> kChunkBits;
    std::array<std::atomic<Slot*>, kChunks> m_chunks{};  // each 2^kChunkBits slots, made once
    std::mutex m_chunk_mutex;
    std::atomic<uint32_t> m_fresh{0};  // slots never used so far
    std::mutex m_pool_mutex;           // the freed slots handed between threads
    std::vector<uint32_t> m_pool;
};

HandleTable& table();

template <class T>
T* to_handle(const Object& obj) {
    return reinterpret_cast<T*>(obj.handle);
}

// Live-object accounting and injected creation failures (drawlog.h).
void count_created(GdiCreateKind kind, int delta);
bool take_injected_failure(GdiCreateKind kind);

std::shared_ptr<Object> stock_object(int index);
std::shared_ptr<Bitmap> stock_bitmap();

// A DC found by handle and locked for the duration of a call; false for a null, stale or
// wrong-kind handle and for a DC being deleted.
class DcLock {
public:
    explicit DcLock(HDC hdc);
    ~DcLock();
    DcLock(const DcLock&) = delete;
    DcLock& operator=(const DcLock&) = delete;
    explicit operator bool() const { return m_dc != nullptr; }
    DeviceContext& operator*() const { return *m_dc; }
    DeviceContext* operator->() const { return m_dc; }

private:
    DeviceContext* m_dc = nullptr;
    std::shared_ptr<DeviceContext> m_own;  // unless it is the DC this thread used last
    int* m_last_users = nullptr;           // when it is: the count of this thread's calls using it
    std::unique_lock<std::mutex> m_lock;
};

// Records one call in the DC's log, with the DC's state as it stands (the caller holds the
// DC lock). Does nothing unless logging is on for the DC.
void log_call(DeviceContext& dc, const char* call, std::initializer_list<long long> args, long long result);
void log_entry(DeviceContext& dc, DrawLogEntry entry);

// A DC's mode (the background mix, the stretch mode), set and read with the call logged. Setting
// a mode outside [lo, hi] keeps the old one, answers 0 and says ERROR_INVALID_PARAMETER.
int set_mode(HDC hdc, const char* call, int DeviceContext::*field, int mode, int lo, int hi);
int get_mode(HDC hdc, const char* call, int DeviceContext::*field);

// The effective pen and brush of a DC.
struct PenState {
    bool visible = false;
    int width = 1;  // 1 for cosmetic pens (width 0, 1 or negative)
    uint32_t pixel = 0;
    // A cosmetic dashed pen: bit i of dash_mask says whether step i of each dash_period steps
    // is drawn; the other steps take gap_pixel with an opaque background and are left alone
    // with a transparent one. dash_period 0 is a solid pen.
    bool inside_frame = false;  // PS_INSIDEFRAME: shapes keep the whole pen inside their box
    uint32_t dash_mask = 0;
    int dash_period = 0;
    bool gap_opaque = false;
    uint32_t gap_pixel = 0;
};
struct BrushState {
    bool visible = false;
    uint32_t pixel = 0;
};
PenState pen_state(const DeviceContext& dc);
BrushState brush_state(const DeviceContext& dc);

}  // namespace w32
