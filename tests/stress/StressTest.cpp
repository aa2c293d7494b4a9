// Eight ports, each with a client thread (overlays, settings, feeds, window moves), a data thread
// (blocks of every kind, garbage included) and a player thread (both draw callbacks on a surface of
// its own), and one more thread that opens, feeds, draws on and closes further ports. Each of the
// eight is closed and reopened under load, after its data and player threads have stopped, as a
// client must; its client thread goes on throughout. A watchdog fails the run on a stall. Under
// ThreadSanitizer this finds races and lock-order faults in every road into the component.
//
// OLVANE_STRESS_SECONDS sets the run's length (default 3), OLVANE_STRESS_SEED its seed (printed).
//
// It can fail: configured with -DOLVANE_STRESS_RACE=ON, every player counts the frame numbers it
// was asked for in one plain integer shared by all ports; ThreadSanitizer then reports that data
// race ("WARNING: ThreadSanitizer: data race" in StressPlayer::GetFrameNumber, reached from two
// ports' data callbacks at once) and the test fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "host/Surface.h"
#include "olvane/Olvane.h"
#include "support/Workload.h"
#include "win32/drawlog.h"
#include "win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> g_nProgress{0};  // every step of every thread, for the watchdog
#ifdef OLVANE_STRESS_RACE
long long g_nFramesAsked = 0;  // deliberately unsynchronised
#endif

class StressPlayer : public VKM::IPlayer {
public:
    int GetFrameRate(int* pnFrameRate) override {
        *pnFrameRate = 25;
        return 0;
    }
    int GetFrameNumber(int* pnFrameNumber) override {
#ifdef OLVANE_STRESS_RACE
        ++g_nFramesAsked;
#endif
        *pnFrameNumber = m_nFrame.fetch_add(1) % 50;  // zero now and then: the engine's pass is skipped
        return 0;
    }
    int Reserved(void*) override {
        return 0;
    }

private:
    std::atomic<int> m_nFrame{0};
};

uint64_t SeedFromEnvironment() {
    if (const char* sz = std::getenv("OLVANE_STRESS_SEED")) return std::strtoull(sz, nullptr, 10);
    return std::random_device{}();
}

double SecondsFromEnvironment() {
    if (const char* sz = std::getenv("OLVANE_STRESS_SECONDS")) return std::atof(sz);
    return 3;
}

void OnNotify(void* pInfo, int, void*) {
    volatile int n = static_cast<VKM::CrowdMapInfo*>(pInfo)->nGridDim1;  // read what a client reads
    (void)n;
}

// Draws frames through both callbacks until told to stop.
void PlayerLoop(VKM::IOlvaneComponent* pComp, int nPort, const std::atomic<bool>& bStop, uint64_t nSeed) {
    rec::Workload work(nSeed);
    host::Surface surface(work.Between(16, 400), work.Between(16, 300));
    const VKM::DrawCallback pfnDraw = pComp->GetDrawCallback();
    const VKM::DrawCallbackEx pfnDrawEx = pComp->GetDrawCallbackEx();
    while (!bStop.load()) {
        if (work.Below(2))
            pfnDraw(nPort, surface.dc(), pComp);
        else
            pfnDrawEx(nPort, work.Between(-1, 3), surface.dc(), pComp);
        ++g_nProgress;
    }
}

void DataLoop(VKM::IOlvaneComponent* pComp, VKM::PortBinding* pBinding, const std::atomic<bool>& bStop,
              uint64_t nSeed) {
    rec::Workload work(nSeed);
    const VKM::DataCallback pfnData = pComp->GetDataCallback();
    while (!bStop.load()) {
        work.DataStep(pfnData, pBinding);
        ++g_nProgress;
    }
}

// One of the eight ports: opened, loaded, closed after its callbacks stop, again until the deadline.
void PortLoop(VKM::IOlvaneComponent* pComp, int nPort, Clock::time_point deadline, uint64_t nSeed,
              std::atomic<int>& nFailures) {
    rec::Workload work(nSeed);
    HWND hWnd = HostCreateWindow(work.Between(100, 800), work.Between(100, 600));
    StressPlayer player;
    std::atomic<bool> bClientStop{false};
    std::thread client([&, nClientSeed = nSeed ^ 0x5151] {
        rec::Workload clientWork(nClientSeed, rec::SampleIcons(OLVANE_SAMPLES_DIR));
        while (!bClientStop.load()) {
            clientWork.ClientStep(pComp, nPort, hWnd);
            ++g_nProgress;
        }
    });
    for (int nRound = 0; Clock::now() < deadline; ++nRound) {
        if (pComp->OpenPort(nPort, hWnd, &player, nRound) != 0) ++nFailures;
        pComp->SetNotifyCallback(nPort, &OnNotify, nRound, nullptr);
        VKM::PortBinding* pBinding = pComp->GetPortContext(nPort);
        if (!pBinding) ++nFailures;
        std::atomic<bool> bStop{false};
        std::thread data(DataLoop, pComp, pBinding, std::cref(bStop), work.Below(1 << 30));
        std::thread play(PlayerLoop, pComp, nPort, std::cref(bStop), work.Below(1 << 30));
        std::this_thread::sleep_for(std::chrono::milliseconds(work.Between(20, 300)));
        bStop = true;
        data.join();
        play.join();
        if (pComp->ClosePort(nPort) != 0) ++nFailures;
    }
    bClientStop = true;
    client.join();
    HostDestroyWindow(hWnd);
}

// Further ports, each opened, fed, drawn on and closed by one thread.
void ChurnLoop(VKM::IOlvaneComponent* pComp, Clock::time_point deadline, uint64_t nSeed,
               std::atomic<int>& nFailures) {
    rec::Workload work(nSeed, rec::SampleIcons(OLVANE_SAMPLES_DIR));
    HWND hWnd = HostCreateWindow(320, 240);
    StressPlayer player;
    host::Surface surface(320, 240);
    while (Clock::now() < deadline) {
        const int nPort = work.Between(100, 107);
        if (pComp->OpenPort(nPort, hWnd, &player, 0) != 0) ++nFailures;
        VKM::PortBinding* pBinding = pComp->GetPortContext(nPort);
        for (int i = work.Below(20); i >= 0; --i) {
            work.ClientStep(pComp, nPort, hWnd);
            if (pBinding) work.DataStep(pComp->GetDataCallback(), pBinding);
            pComp->GetDrawCallback()(nPort, surface.dc(), pComp);
            ++g_nProgress;
        }
        if (pComp->ClosePort(nPort) != 0) ++nFailures;
    }
    HostDestroyWindow(hWnd);
}

TEST(StressTest, EightPortsUnderLoadWithPortsClosedAndReopened) {
    const uint64_t nSeed = SeedFromEnvironment();
    const double dSeconds = SecondsFromEnvironment();
    std::printf("stress: seed %llu, %.1f s (OLVANE_STRESS_SEED=%llu replays it)\n",
                static_cast<unsigned long long>(nSeed), dSeconds, static_cast<unsigned long long>(nSeed));
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(nSeed));
    const int nPensBefore = HostGetLiveObjectCount(GdiCreateKind::Pen);
    const int nFontsBefore = HostGetLiveObjectCount(GdiCreateKind::Font);

    // A stall (a deadlock, a lost wake-up) shows as no step taken anywhere for this long.
    std::atomic<bool> bDone{false};
    std::thread watchdog([&] {
        long long nLast = -1;
        auto lastChange = Clock::now();
        while (!bDone.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long long nNow = g_nProgress.load();
            if (nNow != nLast) {
                nLast = nNow;
                lastChange = Clock::now();
            } else if (Clock::now() - lastChange > std::chrono::seconds(60)) {
                std::fprintf(stderr, "stress: no progress for 60 s (seed %llu): stalled\n",
                             static_cast<unsigned long long>(nSeed));
                std::abort();
            }
        }
    });

    {
        VKM::COlvaneInstance factory;
        VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        ASSERT_NE(pComp, nullptr);
        std::mt19937_64 rng(nSeed);
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(dSeconds * 1000));
        std::atomic<int> nFailures{0};
        std::vector<std::thread> threads;
        for (int nPort = 0; nPort < 8; ++nPort)
            threads.emplace_back(PortLoop, pComp, nPort, deadline, rng(), std::ref(nFailures));
        threads.emplace_back(ChurnLoop, pComp, deadline, rng(), std::ref(nFailures));
        for (auto& t : threads) t.join();
        EXPECT_EQ(nFailures.load(), 0) << "an open, a close or a context lookup of a port was refused";
    }
    bDone = true;
    watchdog.join();
    EXPECT_GT(g_nProgress.load(), 0);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), nPensBefore);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), nFontsBefore);
}

}  // namespace
