#include "feeds/DisplayGroupFeed.h"

#include "engine/Engine.h"

namespace VKM::Feeds {

int SetDisplayGroup(int nPort, int nKind, int bEnable) {
    static constexpr int kGroup1[] = {3, 4};
    static constexpr int kGroup2[] = {1, 6, 14, 2, 5};
    const int nOn = bEnable ? 1 : 0;
    switch (nKind) {
        case 1:
            for (int nItem : kGroup1) SwitchItem(nPort, nItem, nOn);
            break;
        case 2:
            for (int nItem : kGroup2) SwitchItem(nPort, nItem, nOn);
            break;
        case 3: {
            int nLocus = nOn ? kTrackOn : 0;
            ExchangeParam(nPort, kTrackCommand, &nLocus, static_cast<int>(sizeof(nLocus)));
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace VKM::Feeds
