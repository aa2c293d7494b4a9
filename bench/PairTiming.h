// Timing one case against its peer in turns, for the benchmark programs that time plain calls
// (no Google Benchmark), and the icon load row both image classes are timed by: each case prints
// one line
//   BENCH|<case>|<ours ns>|ns|<peer>|<peer ns>|<goal: maximum ratio ours/peer>
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "win32/win32.h"

namespace pairtiming {

// Keeps the compiler from dropping work whose result nobody reads.
inline void Clobber() {
    asm volatile("" ::: "memory");
}

// Only the cases whose name holds this text are timed (the program's argument; all by default).
inline const char* g_filter = "";

// Nanoseconds per call: the best of several runs of about 20 ms each, so that a busy moment on
// a shared machine does not count against one side.
inline double TimePerCall(const std::function<void()>& f) {
    using clock = std::chrono::steady_clock;
    f();
    size_t n = 1;
    for (;;) {
        const auto t0 = clock::now();
        for (size_t i = 0; i < n; ++i) f();
        const double ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
        if (ns > 2e7) break;
        n *= 2;
    }
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = clock::now();
        for (size_t i = 0; i < n; ++i) f();
        best =
            std::min(best, std::chrono::duration<double, std::nano>(clock::now() - t0).count() / double(n));
    }
    return best;
}

// Each side's time is divided by the items one call of it draws (labels, say), so that the two
// compare per item; a goal of 0 is a ratio for reading.
inline void Report(const char* name, const std::function<void()>& ours, const char* peer_name,
                   const std::function<void()>& peer, double goal, int ours_items = 1, int peer_items = 1,
                   const char* also_name = nullptr, double also_goal = 0) {
    if (!std::strstr(name, g_filter)) return;
    // In turns, so that both sides see the same machine.
    double o = 1e300, p = 1e300;
    for (int turn = 0; turn < 3; ++turn) {
        o = std::min(o, TimePerCall(ours));
        p = std::min(p, TimePerCall(peer));
    }
    char goal_text[32] = "-";
    if (goal > 0) std::snprintf(goal_text, sizeof goal_text, "%.2f", goal);
    std::printf("BENCH|%s|%.1f|ns|%s|%.1f|%s\n", name, o / ours_items, peer_name, p / peer_items, goal_text);
    // One measurement held to a second goal prints a second line of its own.
    if (also_name)
        std::printf("BENCH|%s|%.1f|ns|%s|%.1f|%.2f\n", also_name, o / ours_items, peer_name, p / peer_items,
                    also_goal);
    std::fflush(stdout);
}

// A 32 x 32 badge: an opaque disc with a soft rim on a clear square, premultiplied, as both
// sides take it.
inline std::vector<uint32_t> Badge() {
    std::vector<uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double r = std::hypot(x - 15.5, y - 15.5);
            const unsigned a = r < 12 ? 255 : r > 15 ? 0 : unsigned(255 * (15 - r) / 3);
            const unsigned c = a * 200 / 255;
            px[size_t(y * 32 + x)] = (a << 24) | (c << 16) | ((a / 2) << 8) | (a / 4);
        }
    return px;
}

// The icon element's frame: the icon at `path` (an old file, as installed icons are) loaded,
// drawn and released, against drawing the picture decoded once, on a 704 x 576 frame.
inline void IconLoadReport(const char* name, const std::string& path, double goal,
                           const char* also_name = nullptr, double also_goal = 0) {
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    host::Surface frame(704, 576, 0x00203040);
    CImage decoded;
    decoded.Load(path.c_str());
    Report(
        name,
        [&] {
            CImage image;
            if (SUCCEEDED(image.Load(path.c_str()))) image.Draw(frame.dc(), 100, 100);
            image.Destroy();
            Clobber();
        },
        "decoded_draw",
        [&] {
            decoded.Draw(frame.dc(), 100, 100);
            Clobber();
        },
        goal, 1, 1, also_name, also_goal);
}

}  // namespace pairtiming
