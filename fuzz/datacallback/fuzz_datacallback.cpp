// One input is one analysis block and the port settings it meets:
//   byte 0  data kind: 3, 5, 6, 7, 16, 0, -1, or the byte itself (by its value modulo 8)
//   byte 1  bits 0-1 scale mode (0, 1, 2, or -7); bit 2 receipts off; bit 3 receipt mode 1;
//           bit 4 notification on
//   byte 2  regions put in the painter's table first (0 to 9, by its value modulo 10)
//   byte 3  the length given: the block's, half of it, a negative one, or 0 (modulo 4)
//   then    the block, handed over in a buffer of exactly its size
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "decode/DataCallback.h"
#include "host/StillPlayer.h"
#include "painter/IvsPaint.h"

namespace {

void OnNotify(void* pInfo, int, void*) {
    // Touch what the client would read.
    volatile int n = static_cast<VKM::CrowdMapInfo*>(pInfo)->nGridDim1;
    (void)n;
}

// A crowd map rule with n regions, handed over at scale mode 0 so that its regions are kept.
void PrimeRegions(VKM::CIvsPaint& paint, int n) {
    std::string strText = R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[)";
    for (int i = 0; i < n; ++i)
        strText += (i ? "," : "") + std::string(R"({"Name":"\u533a)") + std::to_string(i) +
                   R"(","Region":[[)" + std::to_string(i * 900 - 400) + "," + std::to_string(8000 - i * 700) +
                   "]]}";
    strText += "]}}]}";
    VKM::Callbacks::DataCallback(strText.data(), 5, static_cast<int>(strText.size()), 0, nullptr,
                                 paint.GetContext());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 4) return 0;
    static const int kKinds[] = {3, 5, 6, 7, 16, 0, -1};
    const int nType = pData[0] % 8 < 7 ? kKinds[pData[0] % 8] : pData[0];
    static const int kScaleModes[] = {0, 1, 2, -7};

    host::StillPlayer player;
    int nUser = 0;
    VKM::CIvsPaint paint(1);
    paint.Open(nullptr, 1, &player, 0);
    paint.Settings().m_bPosReceipt = !(pData[1] & 4);
    paint.Settings().m_nPosReceiptMode = pData[1] & 8 ? 1 : 0;
    paint.SetNotifyCallback(&OnNotify, 0, &nUser);
    paint.EnableNotify(pData[1] & 16);
    if (const int nRegions = pData[2] % 10) PrimeRegions(paint, nRegions);
    paint.Settings().m_nScaleMode = kScaleModes[pData[1] & 3];

    const size_t nBlock = nSize - 4;
    const int nBlockLen = static_cast<int>(nBlock);
    const int lengths[] = {nBlockLen, nBlockLen / 2, -nBlockLen - 1, 0};
    std::unique_ptr<uint8_t[]> pBlock(new uint8_t[nBlock ? nBlock : 1]);
    if (nBlock) memcpy(pBlock.get(), pData + 4, nBlock);
    VKM::Callbacks::DataCallback(pBlock.get(), nType, lengths[pData[3] % 4], 7, nullptr, paint.GetContext());
    paint.Close();
    return 0;
}
