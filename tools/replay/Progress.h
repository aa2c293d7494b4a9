// A progress bar on standard error, drawn only when that is a terminal.
#pragma once

#include <chrono>

namespace replay {

class Progress {
public:
    // bShow: whether to draw at all (the caller tests for a terminal).
    Progress(long long nTotal, bool bShow);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Counts a frame; the bar is redrawn at most ten times a second, and for the last frame.
    void Advance();
    // Removes the bar, so that the next line starts clean.
    void Clear();

private:
    void Draw();
    long long m_nTotal;
    long long m_nDone = 0;
    int m_nShown = -1;  // the permille last drawn
    bool m_bShow;
    bool m_bDrawn = false;
    std::chrono::steady_clock::time_point m_drawnAt;
};

}  // namespace replay
