// The operations sit in the interface's virtual table in their published order: a client built
// against an earlier header calls them by slot. On this ABI a pointer to a virtual member holds
// 1 + the byte offset of its slot. On Linux the virtual destructor takes the first two slots; on
// Windows slot 0 is the platform's one deleting destructor and GCC's two entries follow slot 34.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "olvane/IOlvaneComponent.h"

namespace {

using VKM::IOlvaneComponent;

template <typename F>
ptrdiff_t SlotOf(F pmf) {
    static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    std::memcpy(words, &pmf, sizeof(words));
    if ((words[0] & 1) == 0) return -1;  // not a virtual member
    return (words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

TEST(InterfaceSlots, OperationsKeepTheirPublishedOrder) {
    const ptrdiff_t slots[] = {
        SlotOf(&IOlvaneComponent::GetDataCallback),
        SlotOf(&IOlvaneComponent::GetDrawCallback),
        SlotOf(&IOlvaneComponent::GetDrawCallbackEx),
        SlotOf(&IOlvaneComponent::GetPortContext),
        SlotOf(&IOlvaneComponent::OpenPort),
        SlotOf(&IOlvaneComponent::ClosePort),
        SlotOf(&IOlvaneComponent::SetRuleConfig),
        SlotOf(&IOlvaneComponent::InputEventInfo),
        SlotOf(&IOlvaneComponent::SetInfoTextLabels),
        SlotOf(&IOlvaneComponent::SetDisplayGroup),
        SlotOf(&IOlvaneComponent::QueryObjectContext),
        SlotOf(&IOlvaneComponent::SetObjectColor),
        SlotOf(&IOlvaneComponent::QueryObjectContextEx),
        SlotOf(&IOlvaneComponent::SetElementColor),
        SlotOf(&IOlvaneComponent::GetDataKind),
        SlotOf(&IOlvaneComponent::EnablePolylineOverlay),
        SlotOf(&IOlvaneComponent::SetPolylineOverlay),
        SlotOf(&IOlvaneComponent::EnableLineOverlay),
        SlotOf(&IOlvaneComponent::SetLineOverlay),
        SlotOf(&IOlvaneComponent::EnableTextOverlay),
        SlotOf(&IOlvaneComponent::SetTextOverlay),
        SlotOf(&IOlvaneComponent::EnableCircleOverlay),
        SlotOf(&IOlvaneComponent::SetCircleOverlay),
        SlotOf(&IOlvaneComponent::SetPosReceiptMode),
        SlotOf(&IOlvaneComponent::SetPosReceiptColor),
        SlotOf(&IOlvaneComponent::EnablePosReceipt),
        SlotOf(static_cast<int (IOlvaneComponent::*)(int, const std::vector<VKM::String>*)>(
            &IOlvaneComponent::SetImageOverlay)),
        SlotOf(&IOlvaneComponent::EnableImageOverlay),
        SlotOf(&IOlvaneComponent::UpdateImageOverlay),
        SlotOf(&IOlvaneComponent::SetScaleMode),
        SlotOf(&IOlvaneComponent::SetDefaultVideoSize),
        SlotOf(&IOlvaneComponent::SetNotifyCallback),
        SlotOf(&IOlvaneComponent::GetNotifyState),
        SlotOf(&IOlvaneComponent::EnableNotify),
    };
    ASSERT_EQ(std::size(slots), 34u);
#if defined(OLVANE_GNU_WINDOWS)
    EXPECT_EQ(SlotOf(&IOlvaneComponent::DeletingDestructor), 0);
    const ptrdiff_t nFirst = 1;
#else
    const ptrdiff_t nFirst = 2;
#endif
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], static_cast<ptrdiff_t>(i) + nFirst) << "operation " << i + 1;
}

}  // namespace
