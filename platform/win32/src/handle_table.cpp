// The handle table: every handle the layer gives out, of every kind.
#include <new>

#include "gdi_internal.h"

namespace w32 {

uintptr_t HandleTable::insert(std::shared_ptr<Object> obj) {
    std::lock_guard lock(m_mutex);
    // The low byte carries the kind, so that handles of different kinds differ even to the
    // eye; the rest is a serial number that is never reused.
    const uintptr_t h = uintptr_t(m_next++ << 8) | uintptr_t(obj->kind);
    obj->handle = h;
    try {
        m_objects.emplace(h, std::move(obj));
    } catch (const std::bad_alloc&) {
        return 0;  // callers answer NULL
    }
    return h;
}

std::shared_ptr<Object> HandleTable::find(const void* handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> HandleTable::find_for_select(const void* handle, bool& bitmap_busy) {
    bitmap_busy = false;
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return nullptr;
    Object& obj = *it->second;
    switch (obj.kind) {
        case Kind::Pen:
        case Kind::Brush:
        case Kind::Font:
            break;
        case Kind::Bitmap:
            // A bitmap lives in one DC at a time; the stock bitmap is every fresh DC's.
            if (!obj.is_stock() && obj.selections.load() > 0) {
                bitmap_busy = true;
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    obj.selections.fetch_add(1);
    return it->second;
}

HandleTable::RemoveResult HandleTable::remove(const void* handle, std::shared_ptr<Object>& removed) {
    if (!handle) return RemoveResult::Unknown;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end()) return RemoveResult::Unknown;
    Object& obj = *it->second;
    if (obj.kind == Kind::DC || obj.kind == Kind::Window) return RemoveResult::Unknown;
    if (obj.is_stock()) return RemoveResult::Stock;
    if (obj.kind == Kind::Bitmap && obj.selections.load() > 0) {
        obj.delete_pending = true;
        return RemoveResult::Pending;
    }
    // Handed out so that the object dies outside the lock.
    removed = std::move(it->second);
    m_objects.erase(it);
    return RemoveResult::Removed;
}

std::shared_ptr<Object> HandleTable::take(const void* handle, Kind kind) {
    if (!handle) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_objects.end() || it->second->kind != kind) return nullptr;
    std::shared_ptr<Object> obj = std::move(it->second);
    m_objects.erase(it);
    return obj;
}

HandleTable& table() {
    // Never destroyed: objects may still be deleted by other libraries' static destructors.
    static HandleTable* const instance = new HandleTable;
    return *instance;
}

}  // namespace w32
