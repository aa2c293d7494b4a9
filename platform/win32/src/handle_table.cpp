// The handle table: every handle the layer gives out, of every kind.
#include <new>
#include <thread>

#include "gdi_internal.h"

namespace w32 {
namespace {

constexpr unsigned kKindBits = 8;
constexpr unsigned kGenerationShift = kKindBits + HandleTable::kSlotBits;
static_assert(sizeof(uintptr_t) == 8, "a handle carries its slot and the slot's generation in 64 bits");
// A slot whose generation reaches this is never used again, so no handle value ever comes back.
constexpr uint64_t kLastGeneration = (uint64_t(1) << (64 - kGenerationShift)) - 1;
constexpr uint32_t kNoSlot = UINT32_MAX;

// Freed slots a thread keeps for its next objects; when it holds kKept it hands kBatch to the
// other threads, and when it has none it takes up to kBatch from them.
constexpr size_t kKept = 512;
constexpr size_t kBatch = 256;

}  // namespace

struct HandleTable::Slot {
    std::atomic<bool> locked{false};
    uintptr_t handle = 0;  // 0 while free
    uint64_t generation = 0;
    std::shared_ptr<Object> obj;

    void lock() {
        while (locked.exchange(true, std::memory_order_acquire))
            for (int spins = 0; locked.load(std::memory_order_relaxed); ++spins)
                if (spins > 64) std::this_thread::yield();
    }
    void unlock() { locked.store(false, std::memory_order_release); }
};

// Plain data, so that reaching it costs no check of whether it was made yet; its slots go back to
// the other threads when the thread ends, through a guard made when it first holds any.
struct HandleTable::FreeSlots {
    uint32_t slots[kKept];
    size_t count;
    bool guarded;  // the guard that gives the slots back exists
    bool gone;     // and has given them back: later frees go straight to the other threads
};

namespace {

thread_local HandleTable::FreeSlots t_free;

// A slot held locked for the scope.
class SlotLock {
public:
    explicit SlotLock(HandleTable::Slot* s) : m_slot(s) {
        if (m_slot) m_slot->lock();
    }
    ~SlotLock() {
        if (m_slot) m_slot->unlock();
    }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

private:
    HandleTable::Slot* m_slot;
};

}  // namespace

struct HandleTable::FreeSlotsGuard {
    ~FreeSlotsGuard() {
        t_free.gone = true;
        table().give_back(t_free.slots, t_free.count);
        t_free.count = 0;
    }
};

void HandleTable::guard(FreeSlots& own) {
    if (own.guarded) return;
    own.guarded = true;
    thread_local FreeSlotsGuard guard;
    (void)guard;
}

void HandleTable::give_back(const uint32_t* slots, size_t n) {
    std::lock_guard lock(m_pool_mutex);
    try {
        m_pool.insert(m_pool.end(), slots, slots + n);
    } catch (const std::bad_alloc&) {
        // Those slots are not used again: a few handles fewer, never a wrong one.
    }
}

size_t HandleTable::take_batch(uint32_t* out, size_t most) {
    std::lock_guard lock(m_pool_mutex);
    const size_t n = std::min(most, m_pool.size());
    std::copy(m_pool.end() - ptrdiff_t(n), m_pool.end(), out);
    m_pool.resize(m_pool.size() - n);
    return n;
}

HandleTable::Slot* HandleTable::slot_of(uintptr_t handle) const {
    const uint32_t index = uint32_t(handle >> kKindBits) & (kSlots - 1);
    Slot* chunk = m_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk + (index & ((1u << kChunkBits) - 1)) : nullptr;
}

HandleTable::Slot* HandleTable::slot_at(uint32_t index) {
    std::atomic<Slot*>& at = m_chunks[index >> kChunkBits];
    Slot* chunk = at.load(std::memory_order_acquire);
    if (!chunk) {
        std::lock_guard lock(m_chunk_mutex);
        chunk = at.load(std::memory_order_acquire);
        if (!chunk) {
            chunk = new (std::nothrow) Slot[size_t(1) << kChunkBits];
            if (!chunk) return nullptr;
            at.store(chunk, std::memory_order_release);
        }
    }
    return chunk + (index & ((1u << kChunkBits) - 1));
}

uint32_t HandleTable::new_slot() {
    FreeSlots& own = t_free;
    if (own.count > 0) return own.slots[--own.count];
    if (!own.gone) {
        guard(own);
        own.count = take_batch(own.slots, kBatch);
        if (own.count > 0) return own.slots[--own.count];
    } else if (uint32_t one; take_batch(&one, 1) == 1) {
        return one;
    }
    uint32_t fresh = m_fresh.load(std::memory_order_relaxed);
    while (fresh < kSlots)
        if (m_fresh.compare_exchange_weak(fresh, fresh + 1, std::memory_order_relaxed)) return fresh;
    return kNoSlot;
}

void HandleTable::free_slot(uint32_t index) {
    FreeSlots& own = t_free;
    guard(own);
    if (own.gone) {
        give_back(&index, 1);
        return;
    }
    if (own.count == kKept) {
        own.count -= kBatch;
        give_back(own.slots + own.count, kBatch);
    }
    own.slots[own.count++] = index;
}

uintptr_t HandleTable::insert(std::shared_ptr<Object> obj) {
    for (;;) {
        const uint32_t index = new_slot();
        if (index == kNoSlot) return 0;  // callers answer NULL
        Slot* s = slot_at(index);
        if (!s) {
            free_slot(index);
            return 0;
        }
        SlotLock lock(s);
        if (s->generation == kLastGeneration) continue;  // retired
        const uintptr_t h = (uintptr_t(++s->generation) << kGenerationShift) |
                            (uintptr_t(index) << kKindBits) | uintptr_t(obj->kind);
        obj->handle = h;
        s->handle = h;
        s->obj = std::move(obj);
        return h;
    }
}

std::shared_ptr<Object> HandleTable::find(const void* handle) {
    if (!handle) return nullptr;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    Slot* s = slot_of(h);
    SlotLock lock(s);
    return s && s->handle == h ? s->obj : nullptr;
}

std::shared_ptr<Object> HandleTable::find_for_select(const void* handle, bool& bitmap_busy) {
    bitmap_busy = false;
    if (!handle) return nullptr;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    Slot* s = slot_of(h);
    SlotLock lock(s);
    if (!s || s->handle != h) return nullptr;
    Object& obj = *s->obj;
    switch (obj.kind) {
        case Kind::Pen:
        case Kind::Brush:
        case Kind::Font:
            return s->obj;
        case Kind::Bitmap:
            // A bitmap lives in one DC at a time; the stock bitmap is every fresh DC's. Only
            // bitmaps count their selections: deleting a selected pen, brush or font never waits.
            if (!obj.is_stock() && obj.selections.load() > 0) {
                bitmap_busy = true;
                return nullptr;
            }
            obj.selections.fetch_add(1);
            return s->obj;
        default:
            return nullptr;
    }
}

HandleTable::RemoveResult HandleTable::remove(const void* handle, std::shared_ptr<Object>& removed) {
    if (!handle) return RemoveResult::Unknown;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    Slot* s = slot_of(h);
    {
        SlotLock lock(s);
        if (!s || s->handle != h) return RemoveResult::Unknown;
        Object& obj = *s->obj;
        if (obj.kind == Kind::DC || obj.kind == Kind::Window) return RemoveResult::Unknown;
        if (obj.is_stock()) return RemoveResult::Stock;
        if (obj.kind == Kind::Bitmap && obj.selections.load() > 0) {
            obj.delete_pending = true;
            return RemoveResult::Pending;
        }
        // Handed out so that the object dies outside the lock.
        removed = std::move(s->obj);
        s->handle = 0;
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
    return RemoveResult::Removed;
}

void HandleTable::deselect(Object& bitmap, std::shared_ptr<Object>& removed) {
    const uintptr_t h = bitmap.handle;
    Slot* s = slot_of(h);
    {
        SlotLock lock(s);
        if (bitmap.selections.fetch_sub(1) != 1 || !bitmap.delete_pending || !s || s->handle != h) return;
        removed = std::move(s->obj);
        s->handle = 0;
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
}

std::shared_ptr<Object> HandleTable::take(const void* handle, Kind kind) {
    if (!handle) return nullptr;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    Slot* s = slot_of(h);
    std::shared_ptr<Object> obj;
    {
        SlotLock lock(s);
        if (!s || s->handle != h || s->obj->kind != kind) return nullptr;
        obj = std::move(s->obj);
        s->handle = 0;
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
    return obj;
}

HandleTable& table() {
    // Never destroyed: objects may still be deleted by other libraries' static destructors.
    static HandleTable* const instance = new HandleTable;
    return *instance;
}

}  // namespace w32
