// The port fixture with a logged 704 x 576 DC to render on.
#pragma once

#include <gtest/gtest.h>

#include "host/Surface.h"
#include "painter/DrawCallbacks.h"
#include "support/DrawLogQuery.h"
#include "support/PortFixture.h"

namespace rec {

// Gives painter tests a surface whose GDI calls are logged, and shortcuts that send a frame for
// kPort through either draw callback and read the log back.
class RenderFixture : public PortFixture {
protected:
    RenderFixture() { HostEnableDrawLog(surface.dc(), true); }

    void Frame() { VKM::Callbacks::DrawCallback(kPort, surface.dc(), pUser()); }
    void FrameEx(int nType = 16) { VKM::Callbacks::DrawCallbackEx(kPort, nType, surface.dc(), pUser()); }
    // Cast to the interface before the pointer becomes void*, since a void* must be turned back
    // into the same type it came from.
    void* pUser() { return static_cast<VKM::IOlvaneComponent*>(&component); }
    std::vector<DrawLogEntry> Log() { return HostGetDrawLog(surface.dc()); }
    std::vector<DrawLogEntry> Log(const std::string& call) { return Named(surface.dc(), call); }
    void ClearLog() { HostClearDrawLog(surface.dc()); }

    host::Surface surface{704, 576};
};

}  // namespace rec
