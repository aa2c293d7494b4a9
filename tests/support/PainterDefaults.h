// What every new painter starts with, for the tests of the painter alone and of the component.
#pragma once

#include <gtest/gtest.h>

#include "painter/IvsPaint.h"

namespace rec {

// Checks every per-port setting a new painter starts with, and that it has no element.
inline void ExpectPainterDefaults(const VKM::CIvsPaint& p) {
    EXPECT_EQ(p.Settings().m_nScaleMode, 0);
    EXPECT_EQ(p.Settings().m_nDefaultWidth, 0);
    EXPECT_EQ(p.Settings().m_nDefaultHeight, 0);
    EXPECT_EQ(p.Settings().m_clrPosReceipt, 0x000000FFu);
    const VKM::CIvsPaint::NotifyTarget target = p.GetNotifyTarget();
    EXPECT_EQ(target.pfnNotify, nullptr);
    EXPECT_EQ(target.pNotifyUser, nullptr);
    EXPECT_EQ(target.nNotifyParam, -1);
    EXPECT_FALSE(p.GetNotifyState());
    EXPECT_FALSE(target.bEnabled);
    EXPECT_EQ(p.Elements().InfoText(), nullptr);
    EXPECT_EQ(p.Elements().Polyline(), nullptr);
    EXPECT_EQ(p.Elements().TextLine(), nullptr);
    EXPECT_EQ(p.Elements().Circle(), nullptr);
    EXPECT_EQ(p.Elements().Image(), nullptr);
}

}  // namespace rec
