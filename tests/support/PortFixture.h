// A component with one open port on a 704 x 576 window and a still player, against the recording
// engine and SDK; both logs start empty.
#pragma once

#include <gtest/gtest.h>

#include "component/COlvane.h"
#include "host/StillPlayer.h"
#include "painter/IvsPaint.h"
#include "support/RecordingEngine.h"
#include "support/RecordingSdk.h"
#include "win32/win32.h"

namespace rec {

class PortFixture : public ::testing::Test {
public:
    static constexpr int kPort = 3;

protected:
    PortFixture() {
        Reset();
        ResetSdk();
        EXPECT_EQ(component.OpenPort(kPort, hWnd, &player, 0), 0);
        pPaint = component.GetPortContext(kPort)->pPaint;
        Reset();
    }
    ~PortFixture() override {
        component.ClosePort(kPort);
        HostDestroyWindow(hWnd);
    }

    VKM::COlvane& Comp() { return component; }

    HWND hWnd = HostCreateWindow(704, 576);
    host::StillPlayer player{25, 7};
    VKM::COlvane component;
    VKM::CIvsPaint* pPaint = nullptr;
};

}  // namespace rec
