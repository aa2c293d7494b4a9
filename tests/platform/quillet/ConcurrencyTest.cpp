// Calls for one port from several threads at once: the interface thread, the data source's
// thread and the player's thread, with the trace hook set and another port coming and going.
#include <atomic>
#include <thread>

#include "EngineFixture.h"

namespace qt {
namespace {

// Each of the five threads runs this many rounds, so a full run makes 300 * (6 + 6 + 3 + 3 + 3) =
// 6300 counted calls.
constexpr int kRounds = 300;

TEST(EngineConcurrency, FeedingAndDrawingOnePortFromSeveralThreads) {
    ASSERT_EQ(EngineStartup(), 0);
    ASSERT_EQ(OpenEnginePort(kPort), 0);
    // Set up after the engine and the port are opened, so those two calls stay out of the
    // comparison with `calls`.
    TraceRecorder trace;
    std::atomic<int> calls{0};
    std::atomic<bool> go{false};
    // Holds each thread until all five exist; otherwise the first could finish its rounds before
    // the last has started.
    auto wait = [&] {
        while (!go.load()) std::this_thread::yield();
    };

    std::thread data([&] {
        wait();
        for (int i = 0; i < kRounds; ++i) {
            // With 300 rounds x runs from 100 to 6080, so the right edge at x + 800 still fits an
            // int16_t.
            const int16_t x = static_cast<int16_t>(100 + (i * 20) % 7000);
            std::vector<uint8_t> block = ObjectBlock({Obj{1, x, 1000, static_cast<int16_t>(x + 800), 2000},
                                                      Obj{2 + i % 5, 4000, 4000, 5000, 5000}});
            SetHoldFrames(kPort, 1, 50);
            SetHoldFrames(kPort, 2, 50);
            InputBinaryData(kPort, 0, block.data(), static_cast<int>(block.size()), 0);
            InputKindData(kPort, 7, block.data(), static_cast<int>(block.size()), 0);
            // The first text keeps its place and so replaces itself each round, while the second
            // moves among x 10, 11 and 12.
            QltTextItem items[2] = {{"A\nB", 10, 10, 36, 255, 0, 0, 0},
                                    {"C", 10 + i % 3, 500, 36, 0, 255, 0, 0}};
            AddEngineText(kPort, items, 2);
            const std::string rules =
                R"({"VideoAnalyseRule":[{"Name":"R","Config":{"DetectRegion":[[100,100],[3000,100],[3000,3000]]}}]})";
            InputData(kPort, rules.c_str(), static_cast<int>(rules.size()), i);
            // Must equal the number of engine calls in the round, or the final count against the
            // trace fails.
            calls += 6;
        }
    });
    std::thread client([&] {
        wait();
        auto info = std::make_unique<QltEventInfo>();
        memset(info.get(), 0, sizeof(QltEventInfo));
        info->nCount = 1;
        strcpy(info->entries[0].szName, "Event");
        for (int i = 0; i < kRounds; ++i) {
            // Odd items are only ever switched off here and even ones on, because 1 + i % 6 is odd
            // exactly when i is even.
            SwitchItem(kPort, 1 + i % 6, i % 2);
            int32_t track = i % 2 ? 25 : 0;
            ExchangeParam(kPort, 1, &track, 4);
            SetEngineColor(kPort, 7, i % 5, RGB(i % 256, 0, 0), i % 3 != 0, false);
            SetKindColor(kPort, 1 + i % 3, -1, 0, QltColor{0, 0, 0, 0});
            InputEventRecord(kPort, 0, info.get(), sizeof(QltEventInfo));
            uint8_t context[128] = {};
            ExchangeParam(kPort, 6, context, sizeof(context));
            calls += 6;
        }
    });
    std::thread ports([&] {
        wait();
        for (int i = 0; i < kRounds; ++i) {
            // Results go unchecked: the players draw on this port whether or not it is open at
            // that moment, and those calls are counted too.
            OpenEnginePort(kPort + 1);
            QltTextItem item{"P", 1, 1, 36, 1, 1, 1, 0};
            AddEngineText(kPort + 1, &item, 1);
            CloseEnginePort(kPort + 1);
            calls += 3;
        }
    });
    auto draw = [&](int nWidth, int nHeight) {
        // Each player thread draws on a canvas of its own, built before the wait so that its setup
        // takes no time from the overlap.
        EngineCanvas canvas(nWidth, nHeight);
        wait();
        for (int i = 0; i < kRounds; ++i) {
            DrawFrame(kPort, canvas.dc(), canvas.wnd(), i + 1);
            FinishFrame(kPort);
            DrawFrame(kPort + 1, canvas.dc(), canvas.wnd(), i + 1);
            calls += 3;
        }
    };
    std::thread player(draw, 320, 240);
    std::thread player2(draw, 200, 100);

    go = true;
    // The threads use these locals by reference, and the counts are final only once all have
    // ended.
    for (std::thread* t : {&data, &client, &ports, &player, &player2}) t->join();

    // Every call was reported exactly once, each as a whole line.
    EXPECT_EQ(static_cast<int>(trace.Lines().size()), calls.load());
    QltSetTrace(nullptr, nullptr);

    // The port holds the last state fed: its rule is drawn.
    ASSERT_EQ(SwitchItem(kPort, 1, 1), 0);
    // At 1024 pixels for 8192 units, 100 maps to 12 and 3000 to 375.
    EngineCanvas canvas(1024, 1024);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(150, 12), kRuleGreen);  // the top edge, from (12, 12) to (375, 12)
    CloseEnginePort(kPort);
    EngineCleanup();
}

}  // namespace
}  // namespace qt
