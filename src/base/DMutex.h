// The re-entrant lock and its scoped guard used by every locked section.
#pragma once

#include <mutex>

namespace VKM {

class DMutex {
public:
    DMutex() = default;
    DMutex(const DMutex&) = delete;
    DMutex& operator=(const DMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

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
