// A progress bar on standard error, drawn only when that is a terminal.
#pragma once

namespace replay {

class Progress {
public:
    // bShow: whether to draw at all (the caller tests for a terminal).
    Progress(long long nTotal, bool bShow);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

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
};

}  // namespace replay
