// The registry from several client threads at once: opens, closes, settings and lookups on a few
// shared port numbers, and copies of the factory made and dropped on every thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <random>
#include <thread>

#include "ComponentFixture.h"

namespace {

using component_test::FakeWindow;
using component_test::PortsOf;

TEST(RegistryConcurrency, OpensClosesAndSettingsFromManyThreadsStayConsistent) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    constexpr int kPorts = 4;  // ports 1..4
    rec::Reset();
    // Indexed by port number, so element 0 stays unused. The counters are atomic because all
    // threads raise them.
    std::array<std::atomic<int>, kPorts + 1> opened{};
    std::array<std::atomic<int>, kPorts + 1> closed{};
    // Outlives the factory, whose destruction closes ports that still refer to this player.
    host::StillPlayer player;
    {
        VKM::COlvaneInstance factory;
        VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // A fixed seed per thread repeats the same choices in each run; only the
                // interleaving varies. The 1 is added because this generator treats seed 0 as seed
                // 1, which would give the first two threads the same sequence.
                std::minstd_rand rng(static_cast<unsigned>(t) + 1);
                for (int i = 0; i < kRounds; ++i) {
                    const int nPort = 1 + static_cast<int>(rng() % kPorts);
                    switch (rng() % 7) {
                        case 0:
                            // Only an accepted open is counted; one that finds the port already
                            // open is refused.
                            if (pComp->OpenPort(nPort, FakeWindow(nPort), &player, t) == 0) ++opened[nPort];
                            break;
                        case 1:
                            if (pComp->ClosePort(nPort) == 0) ++closed[nPort];
                            break;
                        case 2:
                            pComp->EnablePosReceipt((i & 1) != 0);
                            break;
                        case 3:
                            pComp->SetPosReceiptMode(i & 1);
                            break;
                        case 4:
                            // The port may be closed at this moment, so either answer is
                            // acceptable and none is checked.
                            pComp->SetScaleMode(nPort, i & 3);
                            break;
                        case 5: {
                            // The outer factory keeps its hold throughout, so dropping this copy
                            // is never the last release.
                            VKM::COlvaneInstance copy(factory);
                            EXPECT_EQ(copy.CreateOlvaneInstance(), pComp);
                            break;
                        }
                        default:
                            // The binding may be read only while its port cannot be closed, so
                            // just the lookup runs here.
                            pComp->GetPortContext(nPort);
                    }
                }
            });
        }
        // The counters and the registry are compared only once no thread can change them.
        for (std::thread& th : threads) th.join();

        for (int nPort = 1; nPort <= kPorts; ++nPort) {
            SCOPED_TRACE(nPort);
            // For example, 3 accepted opens and 2 accepted closes leave the port open.
            const int nOpen = opened[nPort] - closed[nPort];
            ASSERT_TRUE(nOpen == 0 || nOpen == 1) << "opens and closes of one port alternate";
            EXPECT_EQ(pComp->GetPortContext(nPort) != nullptr, nOpen == 1);
            const std::vector<int> opens = PortsOf("OpenEnginePort");
            const std::vector<int> releases = PortsOf("CloseEnginePort");
            EXPECT_EQ(std::count(opens.begin(), opens.end(), nPort), opened[nPort].load());
            // The ports used are all above 0, so each accepted close must show as one engine
            // release.
            EXPECT_EQ(std::count(releases.begin(), releases.end(), nPort), closed[nPort].load());
        }
        // Separates the releases made by the threads from those made at destruction.
        rec::Reset();
    }
    // At destruction the ports still open are released, once each, in ascending order.
    std::vector<int> stillOpen;
    for (int nPort = 1; nPort <= kPorts; ++nPort)
        if (opened[nPort] != closed[nPort]) stillOpen.push_back(nPort);
    EXPECT_EQ(PortsOf("CloseEnginePort"), stillOpen);
    EXPECT_EQ(component_test::CountNamed("EngineCleanup"), 1);
}

}  // namespace
