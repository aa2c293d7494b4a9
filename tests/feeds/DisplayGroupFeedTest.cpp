/*
 * Checks how switching a display group becomes engine calls and how the port remembers the kind of
 * its last object data. The group tests run a table of cases against the recording engine and
 * compare its log, call by call and in order, with the expected list. The data kind tests send
 * blocks through the data callback on another thread and read the kind back through the component.
 * A last test reads the kind while a second thread keeps changing it.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decode/DataCallback.h"
#include "support/NamedRows.h"
#include "support/PortFixture.h"

namespace {

using DisplayGroupFeed = rec::PortFixture;

using Calls = std::vector<std::pair<std::string, std::vector<long long>>>;

// One SetDisplayGroup call and the exact engine calls it must cause; an empty list means that the
// engine is not called.
struct GroupCase {
    const char* what;
    int nKind;
    int bEnable;
    Calls expected;
};

class DisplayGroups : public rec::PortFixture, public ::testing::WithParamInterface<GroupCase> {};

// SetDisplayGroup must return 0 in each case, although the engine is set to answer -1 and some
// kinds cause no call at all.
TEST_P(DisplayGroups, BecomeTheirEngineCallsInOrder) {
    const GroupCase& c = GetParam();
    rec::SetResult("SwitchItem", -1);  // a refused switch is not reported
    rec::SetResult("ExchangeParam", -1);
    EXPECT_EQ(Comp().SetDisplayGroup(kPort, c.nKind, c.bEnable), 0);
    Calls got;
    for (const rec::Call& call : rec::Calls()) {
        EXPECT_EQ(call.port, kPort);
        got.emplace_back(call.name, call.args);
    }
    EXPECT_EQ(got, c.expected);
    // Kind 3 logs the arguments {1, 4} both on and off, so the difference is only in the 4-byte
    // record: 25 when on, 0 when off.
    if (c.nKind == 3 && !rec::Calls().empty()) {
        const rec::Call call = rec::Calls()[0];
        ASSERT_EQ(call.data.size(), 4u);
        int32_t nLocus;
        memcpy(&nLocus, call.data.data(), 4);
        EXPECT_EQ(nLocus, c.bEnable ? 25 : 0);
    }
}

// Any nonzero bEnable reaches the switches as 1, which the rows with 5 and -1 check. Kind 2 sets
// items 1, 6, 14, 2, 5 in that order, not in numeric order. Kinds 4, 0 and -2 are accepted without
// an engine call.
INSTANTIATE_TEST_SUITE_P(Groups, DisplayGroups,
                         ::testing::ValuesIn(std::vector<GroupCase>{
                             {"kind 2 on",
                              2,
                              5,
                              {{"SwitchItem", {1, 1}},
                               {"SwitchItem", {6, 1}},
                               {"SwitchItem", {14, 1}},
                               {"SwitchItem", {2, 1}},
                               {"SwitchItem", {5, 1}}}},
                             {"kind 2 off",
                              2,
                              0,
                              {{"SwitchItem", {1, 0}},
                               {"SwitchItem", {6, 0}},
                               {"SwitchItem", {14, 0}},
                               {"SwitchItem", {2, 0}},
                               {"SwitchItem", {5, 0}}}},
                             {"kind 1 off", 1, 0, {{"SwitchItem", {3, 0}}, {"SwitchItem", {4, 0}}}},
                             {"kind 1 on as -1", 1, -1, {{"SwitchItem", {3, 1}}, {"SwitchItem", {4, 1}}}},
                             {"kind 3 on", 3, 1, {{"ExchangeParam", {1, 4}}}},
                             {"kind 3 off", 3, 0, {{"ExchangeParam", {1, 4}}}},
                             {"kind 4", 4, 1, {}},
                             {"kind 0", 0, 1, {}},
                             {"kind -2", -2, 1, {}},
                         }),
                         RowName<GroupCase>);

// Only kPort is open, so the port after it is unknown: both calls answer -1 and nothing reaches
// the engine.
TEST_F(DisplayGroupFeed, UnknownPortIsRefused) {
    EXPECT_EQ(Comp().SetDisplayGroup(kPort + 1, 2, 1), -1);
    EXPECT_EQ(Comp().GetDataKind(kPort + 1), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

// Sends one block through the data callback on a thread of its own, as a data source does.
void SendFromAnotherThread(VKM::PortBinding* pBinding, void* pData, int nType, int nLen) {
    // Joining at once means the callback has finished before the caller goes on, so the next
    // GetDataKind sees its effect.
    std::thread([=] { VKM::Callbacks::DataCallback(pData, nType, nLen, 0, nullptr, pBinding); }).join();
}

TEST_F(DisplayGroupFeed, DataKindFollowsObjectData) {
    VKM::PortBinding* pBinding = Comp().GetPortContext(kPort);
    ASSERT_NE(pBinding, nullptr);
    EXPECT_EQ(Comp().GetDataKind(kPort), 0);
    // All zero, so the kind read back can only come from the type passed with the block.
    uint8_t objects[232] = {};
    SendFromAnotherThread(pBinding, objects, 7, sizeof(objects));
    EXPECT_EQ(Comp().GetDataKind(kPort), 7);

    // Texts and crowd counts are not object data: the kind stays.
    char text[] = R"({"Events": []})";
    SendFromAnotherThread(pBinding, text, 5, static_cast<int>(strlen(text)));
    uint8_t crowd[64] = {};
    SendFromAnotherThread(pBinding, crowd, 16, sizeof(crowd));
    EXPECT_EQ(Comp().GetDataKind(kPort), 7);
    SendFromAnotherThread(pBinding, objects, 6, sizeof(objects));
    EXPECT_EQ(Comp().GetDataKind(kPort), 6);
}

// Under ThreadSanitizer: the reader and the data callback's writer share the field without a lock.
TEST_F(DisplayGroupFeed, DataKindReadWhileWrittenOnAnotherThread) {
    VKM::PortBinding* pBinding = Comp().GetPortContext(kPort);
    ASSERT_NE(pBinding, nullptr);
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        // Stores 7 and 6 in turn, straight into the binding's field, until told to stop.
        for (int i = 0; !bStop.load(); ++i) std::atomic_ref<int>(pBinding->nDataKind).store(i % 2 ? 6 : 7);
    });
    for (int i = 0; i < 20000; ++i) {
        const int nKind = Comp().GetDataKind(kPort);
        // 0 is allowed because the reader may run before the writer's first store.
        ASSERT_TRUE(nKind == 0 || nKind == 6 || nKind == 7) << nKind;
    }
    // Must come before the join, as the writer loops until it sees the flag.
    bStop = true;
    writer.join();
}

}  // namespace
