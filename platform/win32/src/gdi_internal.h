// Internal model of the layer: objects behind the handles, the handle table, and device
// contexts with their state. Not part of the public headers.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "text_engine.h"
#include "win32/drawlog.h"
#include "win32/types.h"

namespace w32 {

enum class Kind : uint8_t { None = 0, DC = 1, Pen, Brush, Font, Bitmap, Window };

// A lock held for a few instructions, or for one call on a DC: taking it is one atomic exchange
// and letting it go a plain store, so an uncontended call pays a single locked instruction. A
// waiter spins, then yields, then sleeps a little; a thread seldom waits for one at all.
class SpinLock {
public:
    void lock() {
        if (!m_locked.exchange(true, std::memory_order_acquire)) return;
        wait();
    }
    bool try_lock() {
        return !m_locked.load(std::memory_order_relaxed) &&
               !m_locked.exchange(true, std::memory_order_acquire);
    }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    void wait();
    std::atomic<bool> m_locked{false};
};

// The lock of a DC. A DC is nearly always used by one thread, so it leans to the first thread
// that locks it, which then enters and leaves with plain stores. Another thread that wants the
// DC drops the lean for good: it marks the DC shared and, through a process-wide memory barrier,
// makes sure that the first thread either sees the mark or is seen inside; from then on every
// thread takes the spin lock. Where that barrier is not to be had, no DC leans.
class DcMutex {
public:
    // True when entered by the lean; that is what leave() is to be told. `self` is the calling
    // thread's thread_number().
    bool enter(uint64_t self) { return enter_leaning(self) || enter_slow(self); }
    // Enters by the lean alone: false (and not entered) unless the DC leans to `self`.
    bool enter_leaning(uint64_t self) {
        if (m_owner.load(std::memory_order_relaxed) != self) return false;
        m_owner_in.store(true, std::memory_order_relaxed);
        // The store above and the load below must not swap; the thread dropping the lean pays
        // for that with its barrier, so only the compiler is kept from it here.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!m_shared.load(std::memory_order_relaxed)) return true;
        m_owner_in.store(false, std::memory_order_release);
        return false;
    }
    void leave(bool leaning) {
        if (leaning)
            m_owner_in.store(false, std::memory_order_release);
        else
            m_lock.unlock();
    }

private:
    bool enter_slow(uint64_t self);
    std::atomic<uint64_t> m_owner{0};  // the thread it leans to; 0 for none yet
    std::atomic<bool> m_owner_in{false};
    std::atomic<bool> m_shared{false};  // the lean was dropped
    SpinLock m_lock;
};

// A number of the calling thread's own, never given to another thread.
uint64_t thread_number();

// A DC entered for a scope: a call's hold on it.
class DcEntry {
public:
    DcEntry() = default;
    explicit DcEntry(DcMutex& m) { enter(m, thread_number()); }
    ~DcEntry() { leave(); }
    DcEntry(const DcEntry&) = delete;
    DcEntry& operator=(const DcEntry&) = delete;
    void enter(DcMutex& m, uint64_t self) {
        m_leaning = m.enter(self);
        m_mutex = &m;
    }
    void enter(DcMutex& m) { enter(m, thread_number()); }
    void entered_leaning(DcMutex& m) {
        m_leaning = true;
        m_mutex = &m;
    }
    void leave() {
        if (m_mutex) m_mutex->leave(m_leaning);
        m_mutex = nullptr;
    }

private:
    DcMutex* m_mutex = nullptr;
    bool m_leaning = false;
};

// Objects with a life of their own behind a handle: DCs, bitmaps and windows.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object();  // takes a counted object off its live count
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    uintptr_t handle = 0;
    int stock_index = -1;  // the stock bitmap's marker, -1 for created objects
    // How many DCs hold this bitmap selected; raised only under its handle's lock, so that a
    // concurrent DeleteObject sees it.
    std::atomic<int> selections{0};
    // A bitmap deleted while selected lives on, handle and all, until its DC lets it go.
    std::atomic<bool> delete_pending{false};

    bool counted = false;  // on the live count of its kind (HostGetLiveObjectCount)

    bool is_stock() const { return stock_index >= 0; }
};

// Pens, brushes and fonts are plain values kept inside their handle's slot, and a DC selecting
// one takes a copy: a selected object needs no reference, and one deleted while selected is
// gone at once while the DC draws on with its copy until it selects another.
struct Pen {
    int style = PS_SOLID;
    int width = 1;  // as created
    COLORREF color = 0;
    bool dc_pen = false;  // colour comes from the DC (stock DC_PEN)
    int stock_index = -1;
};

struct Brush {
    bool null_brush = false;
    bool dc_brush = false;  // colour comes from the DC (stock DC_BRUSH)
    COLORREF color = 0;
    int stock_index = -1;
};

struct Font {
    LOGFONTW lf{};
    int stock_index = -1;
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

// A DC's copy of its selected pen, brush or font, with the handle it was selected by. Two
// copies, one in use: a selection reads into the other and then uses it, so that a read that
// fails (the object deleted meanwhile) leaves the DC as it was.
template <class T>
struct Selected {
    T copies[2]{};
    uint8_t in_use = 0;
    uintptr_t handle = 0;
    const T& get() const { return copies[in_use]; }
};

// How glyphs inked each pixel of a DC's surface, while text ink is watched (HostWatchTextInk).
struct InkWatch {
    // Per pixel: how many glyphs gave it partial ink (up to 2), plus kFull once one covered it.
    static constexpr uint8_t kFull = 4;
    std::vector<uint8_t> ink;
    int width = 0, height = 0;
    bool lost = false;  // the memory could not be had: nothing can be told
};

struct DeviceContext final : Object {
    DeviceContext() : Object(Kind::DC) {}
    DcMutex mutex;  // every use of the fields below holds it
    bool alive = true;
    Selected<Pen> pens;
    Selected<Brush> brushes;
    Selected<Font> fonts;
    const Pen& pen() const { return pens.get(); }
    const Brush& brush() const { return brushes.get(); }
    const Font& font() const { return fonts.get(); }
    // The selected font's identity in the text caches, made when text first needs it: a font
    // is often selected and let go without drawing.
    text::FontKey font_key;
    bool font_key_made = false;
    const text::FontKey& key_of_font() {
        if (!font_key_made) {
            font_key = text::FontKey(font().lf);
            font_key_made = true;
        }
        return font_key;
    }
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
    std::unique_ptr<InkWatch> ink_watch;

    SurfaceView surface() const { return bitmap ? view_of(*bitmap) : SurfaceView{}; }
};

// The handle table: every handle the layer gives out, of every kind. A handle names a slot and
// the slot's generation, so a stale handle cannot reach a newer object in its slot; its low byte
// is its kind. Slots are never freed, so a stale handle always reaches valid memory.
//
// A pen, brush or font lives inside its slot as words that any thread reads without writing
// anything: the handle is read, then the words, then the handle again, and the copy holds when
// the handle did not change. Creating one fills a slot this thread owns, deleting one is one
// compare-and-swap of the handle; neither takes a lock. DCs, bitmaps and windows are shared
// objects behind a lock of their slot's, held for a few instructions. Only when a thread has
// freed many slots, or runs out of freed ones, does it hand a batch to or take one from the other
// threads under a lock.
class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The object's handle, or 0 when no slot can be had (memory, or a million live handles).
    uintptr_t insert(std::shared_ptr<Object> obj);
    uintptr_t insert(const Pen& v) { return insert_value(Kind::Pen, v); }
    uintptr_t insert(const Brush& v) { return insert_value(Kind::Brush, v); }
    uintptr_t insert(const Font& v) { return insert_value(Kind::Font, v); }
    // A value given as its words, as insert_value makes them.
    template <size_t N>
    uintptr_t insert_words(Kind kind, const uint64_t (&words)[N], bool stock);
    // Copies a live pen, brush or font out of its slot; false for a stale, null or other handle,
    // and then `out` may hold anything (a mix of two objects): read into a spare copy.
    bool read(const void* handle, Pen& out) const { return read_value(handle, Kind::Pen, out); }
    bool read(const void* handle, Brush& out) const { return read_value(handle, Kind::Brush, out); }
    bool read(const void* handle, Font& out) const { return read_value(handle, Kind::Font, out); }
    // The kind of a live handle; Kind::None for a stale, null or made-up one.
    Kind kind_of(const void* handle) const;

    // A DC, bitmap or window by handle.
    std::shared_ptr<Object> find(const void* handle);
    template <class T>
    std::shared_ptr<T> find(const void* handle, Kind kind) {
        std::shared_ptr<Object> obj = find(handle);
        if (!obj || obj->kind != kind) return nullptr;
        return std::static_pointer_cast<T>(obj);
    }
    // Finds a bitmap and counts one more selection, atomically with respect to remove(). A
    // bitmap already selected elsewhere is refused (bitmap_busy).
    std::shared_ptr<Bitmap> find_for_select(const void* handle, bool& bitmap_busy);
    // Deletes a created pen, brush or font (a DC that selected it keeps its copy), or a bitmap;
    // a selected bitmap is marked for deletion when its DC lets it go (Pending). Stock objects
    // stay.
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
    static constexpr unsigned kKindBits = 8;
    static constexpr unsigned kSlotBits = 20;
    static constexpr unsigned kChunkBits = 10;  // slots are made a chunk at a time
    static constexpr uint32_t kSlots = uint32_t(1) << kSlotBits;
    // The words of a slot's pen, brush or font.
    static constexpr size_t kValueWords = (std::max({sizeof(Pen), sizeof(Brush), sizeof(Font)}) + 7) / 8;

    // A slot whose generation reaches this is never used again, so no handle value comes back.
    static constexpr uint64_t kLastGeneration = (uint64_t(1) << (64 - kKindBits - kSlotBits)) - 1;
    // Freed slots a thread keeps for its next objects; when it holds kKept it hands kBatch to the
    // other threads, and when it has none it takes up to kBatch from them.
    static constexpr size_t kKept = 512;
    static constexpr size_t kBatch = 256;

    struct Slot;
    // The slots one thread has freed, made when it first needs them; they go back to the other
    // threads when the thread ends, through a guard made with them.
    struct FreeSlots {
        uint32_t slots[kKept];
        size_t count = 0;
    };

private:
    struct FreeSlotsGuard;          // gives a thread's freed slots back at its end
    static FreeSlots* own_slots();  // this thread's, made on first use; null once it is ending
    template <class T>
    uintptr_t insert_value(Kind kind, const T& value);
    template <class T>
    bool read_value(const void* handle, Kind kind, T& out) const;
    // A free slot of this thread's for a new object: its index and where it lies, or null.
    Slot* claim(uint32_t& index);
    Slot* claim_slow(uint32_t& index);
    void give_back(const uint32_t* slots, size_t n);
    size_t take_batch(uint32_t* out, size_t most);
    Slot* slot_of(uintptr_t handle) const;
    Slot* slot_at_slow(uint32_t index);
    uint32_t new_slot();
    uint32_t new_slot_slow();
    void free_slot(uint32_t index);
    void free_slot_slow(uint32_t index);

    static constexpr uint32_t kChunks = kSlots >> kChunkBits;
    std::array<std::atomic<Slot*>, kChunks> m_chunks{};  // each 2^kChunkBits slots, made once
    std::mutex m_chunk_mutex;
    std::atomic<uint32_t> m_fresh{0};  // slots never used so far
    std::mutex m_pool_mutex;           // the freed slots handed between threads
    std::vector<uint32_t> m_pool;
};

// A slot of the table. Slots are made a chunk at a time and never freed.
struct HandleTable::Slot {
    // The live handle, 0 while free. A pen, brush or font goes by one compare-and-swap of it;
    // for the other kinds it changes under the lock.
    std::atomic<uintptr_t> handle{0};
    SpinLock lock_;
    std::atomic<bool> stock{false};  // the value inside is a stock object, never deleted
    uint64_t generation = 0;         // touched only by the thread that owns the free slot
    std::shared_ptr<Object> obj;     // a DC, bitmap or window, under the lock
    // A pen, brush or font, written while the handle is 0 and read lock-free: atomic words, so a
    // reader racing a deletion and reuse reads some words and then sees the handle changed.
    std::array<std::atomic<uint64_t>, kValueWords> words{};

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
};

// The live counts are kept per thread, each written by its own thread alone with a plain store,
// so that creating and deleting an object costs no locked instruction; reading one sums them all.
// An object made on one thread and deleted on another is +1 on one and -1 on the other.
constexpr size_t kCreateKinds = size_t(GdiCreateKind::Picture) + 1;
struct ThreadCounts {
    std::array<std::atomic<long>, kCreateKinds> live{};
    ThreadCounts* next = nullptr;
    ThreadCounts* prev = nullptr;
};
// What a thread keeps of the table and the live counts, reached once per call; what it points to
// is made on first use. The per-thread state every call reaches is plain data declared `__thread`,
// which other files reach directly, where a `thread_local` would be reached through a function
// that checks it was made.
struct ThreadObjects {
    HandleTable::FreeSlots* slots;
    ThreadCounts* counts;  // listed for reading (object_counts.cpp)
    bool slots_gone;       // the thread is ending and gave its slots back: frees go to the others
    bool counts_gone;      // the thread is ending: its counts went to the departed threads' sums
};
extern __thread ThreadObjects t_objects;

inline HandleTable::Slot* HandleTable::claim(uint32_t& index) {
    // The common case: a slot this thread freed, in a chunk that exists, not retired.
    if (FreeSlots* own = t_objects.slots; own && own->count > 0) {
        const uint32_t i = own->slots[own->count - 1];
        if (Slot* chunk = m_chunks[i >> kChunkBits].load(std::memory_order_acquire)) {
            Slot* s = chunk + (i & ((1u << kChunkBits) - 1));
            if (s->generation != kLastGeneration) {
                --own->count;
                index = i;
                return s;
            }
        }
    }
    return claim_slow(index);
}

inline void HandleTable::free_slot(uint32_t index) {
    if (FreeSlots* own = t_objects.slots; own && own->count < kKept) {
        own->slots[own->count++] = index;
        return;
    }
    free_slot_slow(index);
}

inline HandleTable::Slot* HandleTable::slot_of(uintptr_t handle) const {
    const uint32_t index = uint32_t(handle >> kKindBits) & (kSlots - 1);
    Slot* chunk = m_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk + (index & ((1u << kChunkBits) - 1)) : nullptr;
}

template <class T>
[[gnu::always_inline]] inline uintptr_t HandleTable::insert_value(Kind kind, const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kValueWords * 8);
    uint64_t words[(sizeof(T) + 7) / 8] = {};
    std::memcpy(words, &value, sizeof(T));
    return insert_words(kind, words, value.stock_index >= 0);
}

template <size_t n>
[[gnu::always_inline]] inline uintptr_t HandleTable::insert_words(Kind kind, const uint64_t (&words)[n],
                                                                  bool stock) {
    static_assert(n <= kValueWords);
    uint32_t index = 0;
    Slot* s = claim(index);
    if (!s) return 0;
    // The slot is this thread's until its handle is stored. A reader that reads one of the words
    // below and then passes its acquire fence sees the deletion that freed the slot.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < n; ++i) s->words[i].store(words[i], std::memory_order_relaxed);
    s->stock.store(stock, std::memory_order_relaxed);
    const uintptr_t h = (uintptr_t(++s->generation) << (kKindBits + kSlotBits)) |
                        (uintptr_t(index) << kKindBits) | uintptr_t(kind);
    s->handle.store(h, std::memory_order_release);
    return h;
}

template <class T>
[[gnu::always_inline]] inline bool HandleTable::read_value(const void* handle, Kind kind, T& out) const {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kValueWords * 8);
    constexpr size_t n = (sizeof(T) + 7) / 8;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (!h || Kind(h & 0xFF) != kind) return false;
    const Slot* s = slot_of(h);
    if (!s || s->handle.load(std::memory_order_acquire) != h) return false;
    // Straight into `out`, word by word: a copy through a buffer would have its wide loads wait
    // for the narrow stores just made.
    char* to = reinterpret_cast<char*>(&out);
#pragma GCC unroll 16
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint64_t w = s->words[i].load(std::memory_order_relaxed);
        std::memcpy(to + 8 * i, &w, 8);
    }
    const uint64_t last = s->words[n - 1].load(std::memory_order_relaxed);
    std::memcpy(to + 8 * (n - 1), &last, sizeof(T) - 8 * (n - 1));
    std::atomic_thread_fence(std::memory_order_acquire);
    return s->handle.load(std::memory_order_relaxed) == h;  // else deleted meanwhile
}

inline HandleTable& table() {
    // Never destroyed: objects may still be deleted by other libraries' static destructors.
    static HandleTable* const instance = new HandleTable;
    return *instance;
}

template <class T>
T* to_handle(const Object& obj) {
    return reinterpret_cast<T*>(obj.handle);
}

// Live-object accounting and injected creation failures (drawlog.h).
void count_created_slow(GdiCreateKind kind, int delta);
inline void count_created(GdiCreateKind kind, int delta) {
    const size_t i = size_t(kind);
    if (ThreadCounts* own = t_objects.counts; own && i < kCreateKinds) {
        std::atomic<long>& c = own->live[i];
        c.store(c.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    } else {
        count_created_slow(kind, delta);
    }
}
// Set once a failure is first asked for, so that creations before then look no further.
extern std::atomic<bool> g_failures_pending;
bool take_injected_failure_slow(GdiCreateKind kind);
inline bool take_injected_failure(GdiCreateKind kind) {
    return g_failures_pending.load(std::memory_order_relaxed) && take_injected_failure_slow(kind);
}

std::shared_ptr<Bitmap> stock_bitmap();

// This thread's part of the DC calls. The DC it drew on last: a thread makes call after call on
// one DC, and a handle is never reused, so the same handle is the same DC and is found without
// the handle table; a DC deleted meanwhile is seen dead once entered. It is not replaced while a
// call on this thread uses it (a blit's other DC, say), so that it outlives that use. Plain data,
// reached once per call and still readable once the thread's objects with destructors are gone: a
// thread's caches go before the program's statics, and a static's destructor may still draw or
// delete a DC.
struct ThreadDc {
    const void* handle;
    DeviceContext* dc;  // kept alive by the thread's keeper (dc.cpp)
    int users;
    bool gone;        // the keeper is destroyed: no DC is kept any more
    uint64_t number;  // this thread's number, 0 until it needs one
};
extern __thread ThreadDc t_dc;

// A DC found by handle and locked for the duration of a call; false for a null, stale or
// wrong-kind handle and for a DC being deleted.
class DcLock {
public:
    explicit DcLock(HDC hdc) {
        // The common call: this thread's last DC again, leaning to this thread.
        ThreadDc& t = t_dc;
        if (hdc && hdc == t.handle && t.number != 0) {
            DeviceContext* dc = t.dc;
            if (dc->mutex.enter_leaning(t.number)) {
                if (dc->alive) {
                    m_entry.entered_leaning(dc->mutex);
                    ++t.users;
                    m_last_users = &t.users;
                    m_dc = dc;
                    return;
                }
                dc->mutex.leave(true);
            }
        }
        enter_slow(hdc);
    }
    ~DcLock() {
        m_entry.leave();
        if (m_last_users) --*m_last_users;
    }
    DcLock(const DcLock&) = delete;
    DcLock& operator=(const DcLock&) = delete;
    explicit operator bool() const { return m_dc != nullptr; }
    DeviceContext& operator*() const { return *m_dc; }
    DeviceContext* operator->() const { return m_dc; }

private:
    DeviceContext* m_dc = nullptr;
    std::shared_ptr<DeviceContext> m_own;  // unless it is the DC this thread used last
    int* m_last_users = nullptr;           // when it is: the count of this thread's calls using it
    DcEntry m_entry;
    void enter_slow(HDC hdc);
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
