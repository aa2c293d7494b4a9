// The re-entrant lock and its scoped guard used by every locked section.
#pragma once

#include <mutex>
#if defined(__MINGW32__)
#include <pthread.h>
#endif

namespace VKM {

class DMutex {
public:
    DMutex() = default;
#if defined(__MINGW32__)
    // MinGW's thread library makes a mutex's state on its first use, and the standard mutex,
    // expecting nothing to free, never gives it back: 24 bytes lost with every lock destroyed
    // (each port's painter and elements) until it is destroyed here.
    ~DMutex() {
        pthread_mutex_destroy(m_mutex.native_handle());
    }
#endif
    DMutex(const DMutex&) = delete;
    DMutex& operator=(const DMutex&) = delete;

    void Lock() {
        m_mutex.lock();
    }
    void Unlock() {
        m_mutex.unlock();
    }

private:
    // Re-entrant: an element's outline routine takes its own lock again through the label routine.
    std::recursive_mutex m_mutex;
};

class DMutexGuard {
public:
    explicit DMutexGuard(DMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~DMutexGuard() { m_mutex.Unlock(); }
    DMutexGuard(const DMutexGuard&) = delete;
    DMutexGuard& operator=(const DMutexGuard&) = delete;

private:
    DMutex& m_mutex;
};

}  // namespace VKM
