// A component with one open port on a 704 x 576 window, a player, and a logged 704 x 576 DC.
#pragma once

#include <gtest/gtest.h>

#include "component/COlvane.h"
#include "painter/DrawCallbacks.h"
#include "painter/IvsPaint.h"
#include "support/DrawLogQuery.h"
#include "support/FakePlayer.h"
#include "support/RecordingEngine.h"
#include "support/Surface.h"

namespace rec {

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int kPort = 3;

    RenderFixture() {
        Reset();
        EXPECT_EQ(component.OpenPort(kPort, hWnd, &player, 0), 0);
        pPaint = component.GetPortContext(kPort)->pPaint;
        HostEnableDrawLog(surface.dc(), true);
        Reset();
    }
    ~RenderFixture() override {
        component.ClosePort(kPort);
        HostDestroyWindow(hWnd);
    }

    void Frame() { VKM::Callbacks::DrawCallback(kPort, surface.dc(), pUser()); }
    void FrameEx(int nType = 16) { VKM::Callbacks::DrawCallbackEx(kPort, nType, surface.dc(), pUser()); }
    void* pUser() { return static_cast<VKM::IOlvaneComponent*>(&component); }
    std::vector<DrawLogEntry> Log() { return HostGetDrawLog(surface.dc()); }
    std::vector<DrawLogEntry> Log(const std::string& call) { return Named(surface.dc(), call); }
    void ClearLog() { HostClearDrawLog(surface.dc()); }

    HWND hWnd = HostCreateWindow(704, 576);
    FakePlayer player{25, 7};
    VKM::COlvane component;
    VKM::CIvsPaint* pPaint = nullptr;
    Surface surface{704, 576};
};

}  // namespace rec
