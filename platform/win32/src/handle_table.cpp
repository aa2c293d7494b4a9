// The handle table: every handle the layer gives out, of every kind.
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "gdi_internal.h"

namespace w32 {
namespace {

constexpr unsigned kKindBits = HandleTable::kKindBits;
constexpr unsigned kGenerationShift = kKindBits + HandleTable::kSlotBits;
static_assert(sizeof(uintptr_t) == 8, "a handle carries its slot and the slot's generation in 64 bits");
constexpr uint32_t kNoSlot = UINT32_MAX;

}  // namespace

void SpinLock::wait() {
    for (unsigned tries = 0;; ++tries) {
        if (tries < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (tries < 1024) {
            std::this_thread::yield();
        } else {
            // Held for a long call (a large blit or text on the same DC): wait without a core.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (try_lock()) return;
    }
}

namespace {
Kind kind_in(uintptr_t handle) {
    return Kind(handle & 0xFF);
}
bool is_value_kind(Kind k) {
    return k == Kind::Pen || k == Kind::Brush || k == Kind::Font;
}
}  // namespace

__thread ThreadObjects t_objects;

namespace {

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
        ThreadObjects& t = t_objects;
        t.slots_gone = true;
        if (FreeSlots* own = std::exchange(t.slots, nullptr)) {
            table().give_back(own->slots, own->count);
            delete own;
        }
    }
};

HandleTable::FreeSlots* HandleTable::own_slots() {
    ThreadObjects& t = t_objects;
    if (t.slots || t.slots_gone) return t.slots;
    t.slots = new (std::nothrow) FreeSlots;
    if (t.slots) {
        thread_local FreeSlotsGuard guard;
        (void)guard;
    }
    return t.slots;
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

HandleTable::Slot* HandleTable::slot_at_slow(uint32_t index) {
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
    if (FreeSlots* own = t_objects.slots; own && own->count > 0) return own->slots[--own->count];
    return new_slot_slow();
}

uint32_t HandleTable::new_slot_slow() {
    if (FreeSlots* own = own_slots()) {
        own->count = take_batch(own->slots, kBatch);
        if (own->count > 0) return own->slots[--own->count];
    } else if (uint32_t one; take_batch(&one, 1) == 1) {
        return one;
    }
    uint32_t fresh = m_fresh.load(std::memory_order_relaxed);
    while (fresh < kSlots)
        if (m_fresh.compare_exchange_weak(fresh, fresh + 1, std::memory_order_relaxed)) return fresh;
    return kNoSlot;
}

void HandleTable::free_slot_slow(uint32_t index) {
    FreeSlots* own = own_slots();
    if (!own) {  // the thread is ending, or no room for its list
        give_back(&index, 1);
        return;
    }
    if (own->count == kKept) {
        own->count -= kBatch;
        give_back(own->slots + own->count, kBatch);
    }
    own->slots[own->count++] = index;
}

uintptr_t HandleTable::insert(std::shared_ptr<Object> obj) {
    uint32_t index = 0;
    Slot* s = claim(index);
    if (!s) return 0;  // callers answer NULL
    SlotLock lock(s);
    const uintptr_t h = (uintptr_t(++s->generation) << kGenerationShift) | (uintptr_t(index) << kKindBits) |
                        uintptr_t(obj->kind);
    obj->handle = h;
    s->obj = std::move(obj);
    s->handle.store(h, std::memory_order_release);
    return h;
}

HandleTable::Slot* HandleTable::claim_slow(uint32_t& index) {
    for (;;) {
        index = new_slot();
        if (index == kNoSlot) return nullptr;
        Slot* s = slot_at_slow(index);
        if (!s) {
            free_slot(index);
            return nullptr;
        }
        if (s->generation != kLastGeneration) return s;
        // Retired: its generations ran out, so it is never used again.
    }
}

Kind HandleTable::kind_of(const void* handle) const {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (!h) return Kind::None;
    const Slot* s = slot_of(h);
    return s && s->handle.load(std::memory_order_acquire) == h ? kind_in(h) : Kind::None;
}

std::shared_ptr<Object> HandleTable::find(const void* handle) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (!h || is_value_kind(kind_in(h))) return nullptr;
    Slot* s = slot_of(h);
    SlotLock lock(s);
    return s && s->handle.load(std::memory_order_relaxed) == h ? s->obj : nullptr;
}

std::shared_ptr<Bitmap> HandleTable::find_for_select(const void* handle, bool& bitmap_busy) {
    bitmap_busy = false;
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (!h || kind_in(h) != Kind::Bitmap) return nullptr;
    Slot* s = slot_of(h);
    SlotLock lock(s);
    if (!s || s->handle.load(std::memory_order_relaxed) != h) return nullptr;
    Object& obj = *s->obj;
    // A bitmap lives in one DC at a time; the stock bitmap is every fresh DC's.
    if (!obj.is_stock() && obj.selections.load() > 0) {
        bitmap_busy = true;
        return nullptr;
    }
    obj.selections.fetch_add(1);
    return std::static_pointer_cast<Bitmap>(s->obj);
}

HandleTable::RemoveResult HandleTable::remove(const void* handle, std::shared_ptr<Object>& removed) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    const Kind kind = kind_in(h);
    if (!h || (kind != Kind::Bitmap && !is_value_kind(kind))) return RemoveResult::Unknown;
    Slot* s = slot_of(h);
    if (!s) return RemoveResult::Unknown;
    if (is_value_kind(kind)) {
        uintptr_t seen = s->handle.load(std::memory_order_acquire);
        if (seen != h) return RemoveResult::Unknown;
        // A stock slot keeps its object for good; the handle read again makes sure the flag
        // was this handle's and not a newer object's in a reused slot.
        if (s->stock.load(std::memory_order_relaxed)) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return s->handle.load(std::memory_order_relaxed) == h ? RemoveResult::Stock
                                                                  : RemoveResult::Unknown;
        }
        if (!s->handle.compare_exchange_strong(seen, 0, std::memory_order_acq_rel))
            return RemoveResult::Unknown;
        if (kind != Kind::Brush)
            count_created(kind == Kind::Pen ? GdiCreateKind::Pen : GdiCreateKind::Font, -1);
        free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
        return RemoveResult::Removed;
    }
    {
        SlotLock lock(s);
        if (s->handle.load(std::memory_order_relaxed) != h) return RemoveResult::Unknown;
        Object& obj = *s->obj;
        if (obj.is_stock()) return RemoveResult::Stock;
        if (obj.kind == Kind::Bitmap && obj.selections.load() > 0) {
            obj.delete_pending = true;
            return RemoveResult::Pending;
        }
        // Handed out so that the object dies outside the lock.
        removed = std::move(s->obj);
        s->handle.store(0, std::memory_order_relaxed);
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
    return RemoveResult::Removed;
}

void HandleTable::deselect(Object& bitmap, std::shared_ptr<Object>& removed) {
    const uintptr_t h = bitmap.handle;
    Slot* s = slot_of(h);
    {
        SlotLock lock(s);
        if (bitmap.selections.fetch_sub(1) != 1 || !bitmap.delete_pending || !s ||
            s->handle.load(std::memory_order_relaxed) != h)
            return;
        removed = std::move(s->obj);
        s->handle.store(0, std::memory_order_relaxed);
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
}

std::shared_ptr<Object> HandleTable::take(const void* handle, Kind kind) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    if (!h || kind_in(h) != kind || is_value_kind(kind)) return nullptr;
    Slot* s = slot_of(h);
    std::shared_ptr<Object> obj;
    {
        SlotLock lock(s);
        if (!s || s->handle.load(std::memory_order_relaxed) != h) return nullptr;
        obj = std::move(s->obj);
        s->handle.store(0, std::memory_order_relaxed);
    }
    free_slot(uint32_t(h >> kKindBits) & (kSlots - 1));
    return obj;
}

}  // namespace w32
