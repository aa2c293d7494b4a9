// What the five overlay elements share: the window size the render pass gives each before its
// Draw, and the way their switches are set. Sizes and switches are atomics: the feeds set the
// switches on the client's thread, and Draw reads both without the element's lock.
#pragma once

#include <atomic>

namespace VKM {

class COverlayElement {
public:
    void SetSize(int nWidth, int nHeight) {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }

    std::atomic<int> m_nHeight{0};
    std::atomic<int> m_nWidth{0};

protected:
    COverlayElement() = default;
    ~COverlayElement() = default;

    // Sets one of the element's switches; 0, as a switch answers.
    static int Switch(std::atomic<bool>& bSwitch, bool bEnable) {
        bSwitch = bEnable;
        return 0;
    }
};

}  // namespace VKM
