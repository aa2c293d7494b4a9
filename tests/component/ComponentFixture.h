// A factory with its component, over the recording engine, and ways to reach a port's painter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/StillPlayer.h"
#include "olvane/Olvane.h"
#include "painter/IvsPaint.h"
#include "support/PainterDefaults.h"
#include "support/RecordingEngine.h"

namespace component_test {

inline HWND FakeWindow(uintptr_t n) {
    return reinterpret_cast<HWND>(n);
}

inline int CountNamed(const std::string& name) {
    return static_cast<int>(rec::CallsNamed(name).size());
}

// Ports of the logged calls of one entry, in call order.
inline std::vector<int> PortsOf(const std::string& name) {
    std::vector<int> ports;
    for (const rec::Call& c : rec::CallsNamed(name)) ports.push_back(c.port);
    return ports;
}

using rec::ExpectPainterDefaults;

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::Reset();
        m_pComp = m_factory.CreateOlvaneInstance();
        ASSERT_NE(m_pComp, nullptr);
        rec::Reset();
    }

    VKM::CIvsPaint* Painter(int nPort) {
        VKM::PortBinding* pBinding = m_pComp->GetPortContext(nPort);
        return pBinding ? pBinding->pPaint : nullptr;
    }

    int Open(int nPort) {
        return m_pComp->OpenPort(nPort, FakeWindow(0x1000 + nPort), &m_player, nPort * 10);
    }

    VKM::COlvaneInstance m_factory;
    VKM::IOlvaneComponent* m_pComp = nullptr;
    host::StillPlayer m_player;
};

}  // namespace component_test
