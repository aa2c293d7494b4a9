// Live-object accounting and injected creation failures, by kind of created object.
#include <array>
#include <atomic>

#include "gdi_internal.h"

namespace w32 {
namespace {

constexpr size_t kCreateKinds = size_t(GdiCreateKind::Picture) + 1;
std::array<std::atomic<int>, kCreateKinds> g_fail{};
std::array<std::atomic<int>, kCreateKinds> g_live{};

// An unknown kind (a value cast in from outside) falls back on the pens' counters.
size_t kind_index(GdiCreateKind kind) {
    const size_t i = size_t(kind);
    return i < kCreateKinds ? i : 0;
}
std::atomic<int>& fail_counter(GdiCreateKind kind) {
    return g_fail[kind_index(kind)];
}
std::atomic<int>& live_counter(GdiCreateKind kind) {
    return g_live[kind_index(kind)];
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

void count_created(GdiCreateKind kind, int delta) {
    live_counter(kind).fetch_add(delta);
}

bool take_injected_failure(GdiCreateKind kind) {
    std::atomic<int>& c = fail_counter(kind);
    int n = c.load();
    while (n > 0)
        if (c.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

}  // namespace w32

using namespace w32;

void HostFailNextCreate(GdiCreateKind kind, int nCount) {
    fail_counter(kind).store(nCount > 0 ? nCount : 0);
}

int HostGetLiveObjectCount(GdiCreateKind kind) {
    return live_counter(kind).load();
}
