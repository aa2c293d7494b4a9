// Creation of a painter's overlay element on first need. The render pass and the feeds may meet
// here on two threads, so the element is made and stored under the painter lock after a second
// null test: each port gets exactly one element of each kind.
#pragma once

#include <atomic>
#include <new>

#include "base/DMutex.h"

namespace VKM {

// The element in the slot, created with its defaults when missing; null only when it could
// not be created.
template <typename T>
T* CreateElementOnce(DMutex& mutex, std::atomic<T*>& slot) {
    T* pElement = slot.load(std::memory_order_acquire);
    if (pElement != nullptr) return pElement;
    DMutexGuard guard(mutex);
    pElement = slot.load(std::memory_order_acquire);
    if (pElement == nullptr) {
        pElement = new (std::nothrow) T();
        slot.store(pElement, std::memory_order_release);
    }
    return pElement;
}

}  // namespace VKM
