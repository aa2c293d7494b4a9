// A player whose frame rate and frame number its user sets: shared by the tests, the replay
// tool, the benchmarks and the fuzz targets.
#pragma once

#include <atomic>

#include "olvane/IPlayer.h"

namespace rec {

class FakePlayer : public VKM::IPlayer {
public:
    explicit FakePlayer(int nFrameRate = 25, int nFrameNumber = 1)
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

}  // namespace rec
