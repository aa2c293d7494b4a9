// The data callback on the data source's thread while the client reads the data kind and
// changes the settings the callback reads, as the component allows without a lock.
#include <atomic>
#include <thread>

#include "decode/DecodeFixture.h"

namespace decode_test {
namespace {

TEST_F(DecodeTest, ConcurrentSettingsAndDataKindReadsWhileBlocksArrive) {
    std::vector<uint8_t> objects(232, 0x10);
    const std::string strReceipt =
        R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[{"Name":"Milk"}]}}]})";
    std::atomic<bool> bDone{false};
    std::thread client([&] {
        int nRound = 0;
        while (!bDone.load()) {
            const int nKind = m_paint.GetDataKind();
            EXPECT_TRUE(nKind == 0 || nKind == 6 || nKind == 7) << nKind;
            m_paint.Settings().m_nScaleMode = nRound % 3;
            m_paint.Settings().m_clrPosReceipt = static_cast<COLORREF>(nRound);
            m_paint.Settings().m_bPosReceipt = nRound % 2 == 0;
            m_paint.EnableNotify(nRound % 2 == 1);
            ++nRound;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Feed(objects.data(), objects.size(), i % 2 ? 6 : 7);
        FeedText(strReceipt);
        if (i % 64 == 0) rec::Reset();
    }
    bDone = true;
    client.join();
    EXPECT_EQ(m_paint.GetDataKind(), 6);
}

}  // namespace
}  // namespace decode_test
