// The painter's lifecycle on its own: construction, Open, Close and destruction, and what each
// tells the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/StillPlayer.h"
#include "painter/IvsPaint.h"
#include "support/PainterDefaults.h"
#include "support/RecordingEngine.h"

namespace {

using VKM::CIvsPaint;
using VKM::PortBinding;

// Drives painters without a component and reads the recorded engine calls to see what each stage
// of their life sends. Open fills the binding and announces the port, Close releases the port and
// zeroes the binding, and the destructor releases whatever is still bound. The recording is shared
// by all tests, so each starts with a reset and resets again where earlier calls would blur the
// result. The window handle is a made-up value that the tests only compare.
HWND Window() {
    return reinterpret_cast<HWND>(uintptr_t{0x5150});
}

// Compares the whole object byte by byte, padding included, so a field added to the binding later
// is covered without a change here.
bool IsAllZero(const PortBinding& b) {
    static const PortBinding zero{};
    return memcmp(&b, &zero, sizeof(b)) == 0;
}

// Counts since the last reset, as an int to match the signed numbers in the case table.
int Releases() {
    return static_cast<int>(rec::CallsNamed("CloseEnginePort").size());
}

TEST(PainterLifecycle, NewPainterHoldsTheDefaults) {
    rec::Reset();
    CIvsPaint p(7);
    EXPECT_TRUE(IsAllZero(*p.GetContext())) << "the port becomes known at Open";
    rec::ExpectPainterDefaults(p);
    // Component-wide settings, which the component hands each new painter afterwards.
    EXPECT_EQ(p.Settings().m_nPosReceiptMode, 0);
    EXPECT_TRUE(p.Settings().m_bPosReceipt);
    EXPECT_EQ(p.StatRegions().nCount, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.StatRegions().ptAnchor[i].x, 0);
        EXPECT_EQ(p.StatRegions().ptAnchor[i].y, 0);
        EXPECT_TRUE(p.StatRegions().strName[i].empty());
    }
    EXPECT_TRUE(rec::Names().empty()) << "construction calls no engine entry";
}

TEST(PainterLifecycle, OpenFillsTheBindingButLeavesTheDataKind) {
    rec::Reset();
    host::StillPlayer player;
    CIvsPaint p(0);
    PortBinding* pBinding = p.GetContext();
    pBinding->nDataKind = 7;
    EXPECT_EQ(p.Open(Window(), 4, &player, 99), 0);
    ASSERT_EQ(p.GetContext(), pBinding) << "Open fills the painter's own binding";
    EXPECT_EQ(pBinding->hWnd, Window());
    EXPECT_EQ(pBinding->nPort, 4);
    EXPECT_EQ(pBinding->nUserParam, 99);
    EXPECT_EQ(pBinding->nDataKind, 7);
    EXPECT_EQ(pBinding->pPaint, &p);
    EXPECT_EQ(pBinding->pPlayer, &player);
    EXPECT_EQ(rec::Names(),
              (std::vector<std::string>{"OpenEnginePort", "SetKindColor", "SetKindColor", "SetKindColor"}));
}

TEST(PainterLifecycle, OpenIgnoresARefusingEngine) {
    rec::Reset();
    rec::SetResult("OpenEnginePort", -1);
    rec::SetResult("SetKindColor", -1);
    CIvsPaint p(0);
    EXPECT_EQ(p.Open(Window(), 3, nullptr, 0), 0);
    EXPECT_EQ(p.GetContext()->nPort, 3) << "bound even when the engine refused the port";
    // The painter is still bound here, so its destructor releases port 3 after this reset. The
    // tests in this file begin with a reset of their own and do not see that call.
    rec::Reset();
}

// Close releases the engine port only for port numbers above 0, and clears the whole binding in
// any case; the settings survive it.
TEST(PainterLifecycle, CloseReleasesPortsAboveZeroAndClearsTheBinding) {
    host::StillPlayer player;
    for (int nPort : {4, 1, 0, -3}) {
        SCOPED_TRACE(nPort);
        rec::Reset();
        CIvsPaint p(nPort);
        p.Open(Window(), nPort, &player, 5);
        p.Settings().m_nScaleMode = 2;
        p.Settings().m_nDefaultWidth = 352;
        p.Settings().m_nDefaultHeight = 288;
        rec::Reset();
        EXPECT_EQ(p.Close(), 0);
        if (nPort > 0) {
            ASSERT_EQ(rec::Names(), std::vector<std::string>{"CloseEnginePort"});
            EXPECT_EQ(rec::Calls()[0].port, nPort);
        } else {
            EXPECT_TRUE(rec::Names().empty());
        }
        EXPECT_TRUE(IsAllZero(*p.GetContext()));
        EXPECT_EQ(p.Settings().m_nScaleMode, 2);
        EXPECT_EQ(p.Settings().m_nDefaultWidth, 352);
    }
}

// Over a painter's whole life its engine port is released at most once: by Close, or by the
// destructor when Close never came; never for a port of 0 or below.
TEST(PainterLifecycle, EnginePortIsReleasedExactlyOnce) {
    // Take port 6 closed twice: the first Close releases 6 and zeroes the binding, so the second
    // Close and the destructor find port 0, which is never released. A painter that was never
    // opened has a zero binding too, whatever number its constructor got.
    struct Case {
        const char* name;
        bool bOpen;
        int nPort;
        int nCloses;
        int nReleases;
    } cases[] = {
        {.name = "destroyed without Close", .bOpen = true, .nPort = 6, .nCloses = 0, .nReleases = 1},
        {.name = "closed, then destroyed", .bOpen = true, .nPort = 6, .nCloses = 1, .nReleases = 1},
        {.name = "closed twice", .bOpen = true, .nPort = 6, .nCloses = 2, .nReleases = 1},
        {.name = "port 0 destroyed without Close", .bOpen = true, .nPort = 0, .nCloses = 0, .nReleases = 0},
        {.name = "negative port closed", .bOpen = true, .nPort = -2, .nCloses = 1, .nReleases = 0},
        {.name = "never opened", .bOpen = false, .nPort = 6, .nCloses = 0, .nReleases = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec::Reset();
        auto p = std::make_unique<CIvsPaint>(c.nPort);
        if (c.bOpen) p->Open(Window(), c.nPort, nullptr, 0);
        for (int i = 0; i < c.nCloses; ++i) p->Close();
        // Destroys the painter before the count is taken, so a release made by the destructor is
        // included.
        p.reset();
        EXPECT_EQ(Releases(), c.nReleases);
        for (const rec::Call& call : rec::CallsNamed("CloseEnginePort")) EXPECT_EQ(call.port, c.nPort);
    }
}

}  // namespace
