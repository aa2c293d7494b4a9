#include "Progress.h"

#include <cstdio>

namespace replay {

// A total of zero or less hides the bar, which also keeps Advance from dividing by zero.
Progress::Progress(long long nTotal, bool bShow) : m_nTotal(nTotal), m_bShow(bShow && nTotal > 0) {}

Progress::~Progress() {
    Clear();
}

void Progress::Advance() {
    ++m_nDone;
    if (!m_bShow) return;
    // Redraw only when the bar changes, and not more often than a terminal can show, so that a
    // long replay does not flood it; the first and the last frame always show.
    const int permille = static_cast<int>(m_nDone * 1000 / m_nTotal);
    if (permille == m_nShown) return;
    const auto now = std::chrono::steady_clock::now();
    if (m_nShown >= 0 && m_nDone < m_nTotal && now - m_drawnAt < std::chrono::milliseconds(100)) return;
    m_drawnAt = now;
    Draw();
}

void Progress::Draw() {
    constexpr int kWidth = 40;
    m_nShown = static_cast<int>(m_nDone * 1000 / m_nTotal);
    const int filled = static_cast<int>(m_nDone * kWidth / m_nTotal);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%  %lld/%lld frames", bar, m_nShown / 10, m_nDone, m_nTotal);
    std::fflush(stderr);
    m_bDrawn = true;
}

void Progress::Clear() {
    // Makes repeated calls harmless, including the destructor's.
    if (!m_bDrawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bDrawn = false;
}

}  // namespace replay
