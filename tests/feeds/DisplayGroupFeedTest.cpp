/*
 * Turns display groups into engine calls on a test port and checks what the port reports as its
 * data kind. The first tests read the call log kept by rec, while the later ones send blocks
 * through the data callback, or write the binding's field directly, and read the outcome back with
 * GetDataKind. The log is emptied before a new case, since otherwise the previous case's calls
 * would be compared as well.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decode/DataCallback.h"
#include "support/PortFixture.h"

namespace {

using DisplayGroupFeed = rec::PortFixture;

TEST_F(DisplayGroupFeed, GroupsBecomeTheirEngineCallsInOrder) {
    using Calls = std::vector<std::pair<std::string, std::vector<long long>>>;
    // Any bEnable other than zero reaches the engine as 1, which is why 5 and -1 stand among the
    // inputs. Kinds 4, 0 and -2 expect no engine call, yet the result is still 0.
    struct Case {
        int nKind;
        int bEnable;
        Calls expected;
    } cases[] = {
        {2,
         5,
         {{"SwitchItem", {1, 1}},
          {"SwitchItem", {6, 1}},
          {"SwitchItem", {14, 1}},
          {"SwitchItem", {2, 1}},
          {"SwitchItem", {5, 1}}}},
        {2,
         0,
         {{"SwitchItem", {1, 0}},
          {"SwitchItem", {6, 0}},
          {"SwitchItem", {14, 0}},
          {"SwitchItem", {2, 0}},
          {"SwitchItem", {5, 0}}}},
        {1, 0, {{"SwitchItem", {3, 0}}, {"SwitchItem", {4, 0}}}},
        {1, -1, {{"SwitchItem", {3, 1}}, {"SwitchItem", {4, 1}}}},
        {3, 1, {{"ExchangeParam", {1, 4}}}},
        {3, 0, {{"ExchangeParam", {1, 4}}}},
        {4, 1, {}},
        {0, 1, {}},
        {-2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nKind) + "/" + std::to_string(c.bEnable));
        rec::Reset();
        rec::SetResult("SwitchItem", -1);  // a refused switch is not reported
        rec::SetResult("ExchangeParam", -1);
        EXPECT_EQ(Comp().SetDisplayGroup(kPort, c.nKind, c.bEnable), 0);
        Calls got;
        for (const rec::Call& call : rec::Calls()) {
            EXPECT_EQ(call.port, kPort);
            got.emplace_back(call.name, call.args);
        }
        EXPECT_EQ(got, c.expected);
        // For kind 3 the arguments are the same for on and off, so the switch shows only in the 4
        // record bytes: 25 or 0. The emptiness check keeps index 0 valid if the comparison above
        // has already failed.
        if (c.nKind == 3 && !rec::Calls().empty()) {
            const rec::Call call = rec::Calls()[0];
            ASSERT_EQ(call.data.size(), 4u);
            int32_t nLocus;
            memcpy(&nLocus, call.data.data(), 4);
            EXPECT_EQ(nLocus, c.bEnable ? 25 : 0);
        }
    }
}

TEST_F(DisplayGroupFeed, UnknownPortIsRefused) {
    EXPECT_EQ(Comp().SetDisplayGroup(kPort + 1, 2, 1), -1);
    EXPECT_EQ(Comp().GetDataKind(kPort + 1), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

// Sends one block through the data callback on a thread of its own, as a data source does.
void SendFromAnotherThread(VKM::PortBinding* pBinding, void* pData, int nType, int nLen) {
    // Joining at once means the callback has finished before the caller reads the kind, so the
    // tests need no waiting.
    std::thread([=] { VKM::Callbacks::DataCallback(pData, nType, nLen, 0, nullptr, pBinding); }).join();
}

TEST_F(DisplayGroupFeed, DataKindFollowsObjectData) {
    VKM::PortBinding* pBinding = Comp().GetPortContext(kPort);
    ASSERT_NE(pBinding, nullptr);
    EXPECT_EQ(Comp().GetDataKind(kPort), 0);
    uint8_t objects[232] = {};
    SendFromAnotherThread(pBinding, objects, 7, sizeof(objects));
    EXPECT_EQ(Comp().GetDataKind(kPort), 7);

    // Texts and crowd counts are not object data: the kind stays.
    char text[] = R"({"Events": []})";
    SendFromAnotherThread(pBinding, text, 5, static_cast<int>(strlen(text)));
    uint8_t crowd[64] = {};
    SendFromAnotherThread(pBinding, crowd, 16, sizeof(crowd));
    EXPECT_EQ(Comp().GetDataKind(kPort), 7);
    // Type 6 must replace the 7 stored earlier: the kind follows the latest object data, not the
    // first.
    SendFromAnotherThread(pBinding, objects, 6, sizeof(objects));
    EXPECT_EQ(Comp().GetDataKind(kPort), 6);
}

// Under ThreadSanitizer: the reader and the data callback's writer share the field without a lock.
TEST_F(DisplayGroupFeed, DataKindReadWhileWrittenOnAnotherThread) {
    VKM::PortBinding* pBinding = Comp().GetPortContext(kPort);
    ASSERT_NE(pBinding, nullptr);
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        // Stores 7 for even i and 6 for odd. An atomic_ref only prevents a data race if the other
        // side is atomic too, so GetDataKind must also read the field atomically.
        for (int i = 0; !bStop.load(); ++i) std::atomic_ref<int>(pBinding->nDataKind).store(i % 2 ? 6 : 7);
    });
    for (int i = 0; i < 20000; ++i) {
        const int nKind = Comp().GetDataKind(kPort);
        // 0 is the value from before the writer's first store.
        ASSERT_TRUE(nKind == 0 || nKind == 6 || nKind == 7) << nKind;
    }
    bStop = true;
    writer.join();
}

}  // namespace
