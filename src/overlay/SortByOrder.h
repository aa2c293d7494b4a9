// The client's drawing order: the polyline, outline and icon lists are drawn by ascending nOrder.
#pragma once

#include <algorithm>
#include <vector>

namespace VKM {

template <typename Record>
void SortByOrder(std::vector<Record>& vecRecords) {
    std::sort(vecRecords.begin(), vecRecords.end(),
              [](const Record& a, const Record& b) { return a.nOrder < b.nOrder; });
}

}  // namespace VKM
