// What the client set for one port, and the people-counting regions its rule texts named: the
// two parts of a painter's state that the data road reads. The data and draw roads read the
// settings on their own threads without a lock, so each setting is atomic; the region table is
// the data road's alone.
#pragma once

#include <atomic>
#include <string>

#include "win32/types.h"

namespace VKM {

// The port's settings, as the interface's plain setters leave them.
struct PortSettings {
    // Rescaling of rule texts and object records: 0 none, 1 by one half, any other by two thirds.
    std::atomic<int> m_nScaleMode{0};
    // The render pass's size when the window has none; unusable while either is 0 or less.
    std::atomic<int> m_nDefaultWidth{0};
    std::atomic<int> m_nDefaultHeight{0};
    // The receipt's header: 1 the Chinese one, any other the English one.
    std::atomic<int> m_nPosReceiptMode{0};
    // Whether receipts are drawn; a receipt text is swallowed either way.
    std::atomic<bool> m_bPosReceipt{true};
    // The colour of receipts and of crowd-map labels.
    std::atomic<COLORREF> m_clrPosReceipt{0x000000FF};
};

// Up to eight people-counting regions: their anchor points and names, and how many are valid.
struct StatRegionTable {
    POINT ptAnchor[8] = {};
    std::string strName[8];
    int nCount = 0;
};

}  // namespace VKM
