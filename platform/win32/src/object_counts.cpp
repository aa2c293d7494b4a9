// Live-object accounting and injected creation failures, by kind of created object.
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "gdi_internal.h"

namespace w32 {

namespace {

std::array<std::atomic<int>, kCreateKinds> g_fail{};

// An unknown kind (a value cast in from outside) falls back on the pens' counters.
size_t kind_index(GdiCreateKind kind) {
    const size_t i = size_t(kind);
    return i < kCreateKinds ? i : 0;
}
std::atomic<int>& fail_counter(GdiCreateKind kind) {
    return g_fail[kind_index(kind)];
}

std::mutex g_threads_mutex;  // the list and the departed threads' sums
ThreadCounts* g_threads = nullptr;
std::array<std::atomic<long>, kCreateKinds> g_departed{};

// Folds a thread's counts into the departed sums when it ends.
struct CountsGuard {
    ~CountsGuard() {
        ThreadObjects& t = t_objects;
        t.counts_gone = true;
        ThreadCounts* own = std::exchange(t.counts, nullptr);
        if (!own) return;
        {
            std::lock_guard lock(g_threads_mutex);
            for (size_t i = 0; i < kCreateKinds; ++i)
                g_departed[i].fetch_add(own->live[i].load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
            (own->prev ? own->prev->next : g_threads) = own->next;
            if (own->next) own->next->prev = own->prev;
        }
        delete own;
    }
};

// This thread's counts, listed on first use; null once the thread is ending (or without memory).
ThreadCounts* own_counts() {
    ThreadObjects& t = t_objects;
    if (t.counts || t.counts_gone) return t.counts;
    auto* own = new (std::nothrow) ThreadCounts;
    if (!own) return nullptr;
    {
        std::lock_guard lock(g_threads_mutex);
        own->next = g_threads;
        if (g_threads) g_threads->prev = own;
        g_threads = own;
    }
    t.counts = own;
    thread_local CountsGuard guard;
    (void)guard;
    return own;
}

}  // namespace

Object::~Object() {
    if (!counted) return;
    switch (kind) {
        case Kind::Pen:
            count_created(GdiCreateKind::Pen, -1);
            break;
        case Kind::Font:
            count_created(GdiCreateKind::Font, -1);
            break;
        case Kind::Bitmap:
            count_created(GdiCreateKind::Bitmap, -1);
            break;
        default:
            break;
    }
}

void count_created_slow(GdiCreateKind kind, int delta) {
    const size_t i = kind_index(kind);
    if (ThreadCounts* own = own_counts()) {
        std::atomic<long>& c = own->live[i];
        c.store(c.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    } else {
        g_departed[i].fetch_add(delta, std::memory_order_relaxed);
    }
}

std::atomic<bool> g_failures_pending{false};

bool take_injected_failure_slow(GdiCreateKind kind) {
    std::atomic<int>& c = fail_counter(kind);
    int n = c.load();
    while (n > 0)
        if (c.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

}  // namespace w32

using namespace w32;

void HostFailNextCreate(GdiCreateKind kind, int nCount) {
    if (nCount > 0) g_failures_pending.store(true);
    fail_counter(kind).store(nCount > 0 ? nCount : 0);
}

int HostGetLiveObjectCount(GdiCreateKind kind) {
    const size_t i = kind_index(kind);
    std::lock_guard lock(g_threads_mutex);
    long n = g_departed[i].load(std::memory_order_relaxed);
    for (const ThreadCounts* t = g_threads; t; t = t->next) n += t->live[i].load(std::memory_order_relaxed);
    return int(n);
}
