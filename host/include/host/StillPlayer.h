// The player a host hands to OpenPort: it answers the frame rate and the frame number its host
// sets (a still picture or a stream whose numbers the host knows), and counts how often the
// component asked. Any thread may set or read it while frames are drawn.
#pragma once

#include <atomic>

#include "olvane/IPlayer.h"

namespace host {

class StillPlayer : public VKM::IPlayer {
public:
    explicit StillPlayer(int nFrameRate = 25, int nFrameNumber = 1)
        : m_nFrameRate(nFrameRate), m_nFrameNumber(nFrameNumber) {}

    int GetFrameRate(int* pnFrameRate) override {
        ++m_nRateCalls;
        if (pnFrameRate) *pnFrameRate = m_nFrameRate;
        return 0;
    }
    int GetFrameNumber(int* pnFrameNumber) override {
        ++m_nNumberCalls;
        if (pnFrameNumber) *pnFrameNumber = m_nFrameNumber;
        return 0;
    }
    int Reserved(void*) override { return 0; }

    std::atomic<int> m_nFrameRate;
    std::atomic<int> m_nFrameNumber;
    std::atomic<int> m_nRateCalls{0};
    std::atomic<int> m_nNumberCalls{0};
};

}  // namespace host
