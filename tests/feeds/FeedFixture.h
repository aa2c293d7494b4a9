// A component with one open port, against the recording engine and SDK; the log starts empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "component/COlvane.h"
#include "support/FakePlayer.h"
#include "support/RecordingEngine.h"
#include "support/RecordingSdk.h"

class FeedTest : public ::testing::Test {
public:
    static constexpr int kPort = 7;

protected:
    void SetUp() override {
        rec::Reset();
        rec::ResetSdk();
        m_pComp = std::make_unique<VKM::COlvane>();
        ASSERT_EQ(m_pComp->OpenPort(kPort, nullptr, &m_player, 0), 0);
        rec::Reset();
    }
    void TearDown() override {
        m_pComp.reset();
        rec::Reset();
        rec::ResetSdk();
    }

    VKM::COlvane& Comp() { return *m_pComp; }

    rec::FakePlayer m_player;
    std::unique_ptr<VKM::COlvane> m_pComp;
};
