// Component-wide and per-port settings: what a new painter inherits, what reaches open painters,
// what a close loses, and the shared info-text labels.
#include <cstring>
#include <string>

#include "ComponentFixture.h"
#include "overlay/InfoTextStyle.h"
#include "support/NamedRows.h"

namespace {

using component_test::ComponentTest;
using component_test::ExpectPainterDefaults;

using Settings = ComponentTest;

// Checks which settings belong to the component and which to a port's painter, by calling the
// component's setters and then reading the painter's members directly. The receipt switch and
// receipt mode are kept by the component and passed on at open; scale mode, default size, receipt
// colour and notification target go with the painter. Tests clear the call recorder once their
// ports are open, so an empty recorder afterwards means that the setters made no engine call. This
// callback does nothing because it is only compared by address.
void Notify(void*, int, void*) {}

TEST_F(Settings, NewPainterStartsWithDefaultsAndReceiptsOn) {
    ASSERT_EQ(Open(1), 0);
    VKM::CIvsPaint* p = Painter(1);
    ASSERT_NE(p, nullptr);
    ExpectPainterDefaults(*p);
    EXPECT_TRUE(p->Settings().m_bPosReceipt);
    EXPECT_EQ(p->Settings().m_nPosReceiptMode, 0);
}

// The receipt switch reaches open painters and later ones; the receipt mode only later ones.
TEST_F(Settings, ReceiptSwitchIsPushedAndInheritedReceiptModeOnlyInherited) {
    ASSERT_EQ(Open(3), 0);
    ASSERT_EQ(Open(8), 0);
    rec::Reset();

    EXPECT_EQ(m_pComp->EnablePosReceipt(false), 0);
    m_pComp->SetPosReceiptMode(1);
    EXPECT_TRUE(rec::Names().empty());
    for (int nPort : {3, 8}) {
        SCOPED_TRACE(nPort);
        EXPECT_FALSE(Painter(nPort)->Settings().m_bPosReceipt) << "pushed to the open painter";
        EXPECT_EQ(Painter(nPort)->Settings().m_nPosReceiptMode, 0) << "an open painter keeps its mode";
    }

    ASSERT_EQ(Open(4), 0);
    EXPECT_FALSE(Painter(4)->Settings().m_bPosReceipt);
    EXPECT_EQ(Painter(4)->Settings().m_nPosReceiptMode, 1);

    EXPECT_EQ(m_pComp->EnablePosReceipt(true), 0);
    for (int nPort : {3, 4, 8}) EXPECT_TRUE(Painter(nPort)->Settings().m_bPosReceipt) << nPort;
}

// Per-port settings live in the painter: a close loses them, a reopen starts from the defaults
// plus the component's current receipt settings.
TEST_F(Settings, PerPortSettingsAreStoredAndLostWithTheClose) {
    int nUser = 0;
    ASSERT_EQ(Open(5), 0);
    m_pComp->SetPosReceiptMode(1);
    ASSERT_EQ(m_pComp->EnablePosReceipt(false), 0);
    rec::Reset();
    ASSERT_EQ(m_pComp->SetScaleMode(5, 2), 0);
    ASSERT_EQ(m_pComp->SetDefaultVideoSize(5, 704, 576), 0);
    ASSERT_EQ(m_pComp->SetPosReceiptColor(5, 0x00123456), 0);
    ASSERT_EQ(m_pComp->SetNotifyCallback(5, &Notify, 7, &nUser), 0);
    m_pComp->EnableNotify(5, true);
    EXPECT_TRUE(rec::Names().empty()) << "settings reach no engine entry";

    VKM::CIvsPaint* p = Painter(5);
    EXPECT_EQ(p->Settings().m_nScaleMode, 2);
    EXPECT_EQ(p->Settings().m_nDefaultWidth, 704);
    EXPECT_EQ(p->Settings().m_nDefaultHeight, 576);
    EXPECT_EQ(p->Settings().m_clrPosReceipt, 0x00123456u);
    const VKM::CIvsPaint::NotifyTarget target = p->GetNotifyTarget();
    EXPECT_EQ(target.pfnNotify, &Notify);
    EXPECT_EQ(target.nNotifyParam, 7);
    EXPECT_EQ(target.pNotifyUser, &nUser);
    EXPECT_TRUE(target.bEnabled);
    EXPECT_FALSE(m_pComp->GetNotifyState(5)) << "no crowd count has arrived";

    ASSERT_EQ(m_pComp->ClosePort(5), 0);
    ASSERT_EQ(Open(5), 0);
    ExpectPainterDefaults(*Painter(5));
    EXPECT_FALSE(Painter(5)->Settings().m_bPosReceipt) << "component-wide settings outlive the port";
    EXPECT_EQ(Painter(5)->Settings().m_nPosReceiptMode, 1);
}

TEST_F(Settings, NotifyStateAnswersThePaintersFlag) {
    ASSERT_EQ(Open(2), 0);
    // The painter is told directly, with an empty map and no callback installed, so the flag does
    // not depend on a client listening. Port 3 is not opened here and answers false.
    Painter(2)->NotifyCrowdMap(VKM::CrowdMapInfo{});
    EXPECT_TRUE(m_pComp->GetNotifyState(2));
    EXPECT_FALSE(m_pComp->GetNotifyState(3));
}

// The two labels are copied only when both texts are given, each bounded to 24 characters in
// its 25-byte field.
struct LabelsCase {
    const char* what;
    const char* szFirst;
    const char* szSecond;
    const char* expectFirst;
    const char* expectSecond;
};

class InfoTextLabels : public ComponentTest, public ::testing::WithParamInterface<LabelsCase> {};

TEST_P(InfoTextLabels, NeedBothTextsAndAreBounded) {
    const LabelsCase& c = GetParam();
    const VKM::InfoTextStyle saved = VKM::GetInfoTextStyle();
    ASSERT_EQ(m_pComp->SetInfoTextLabels("one", "two"), 0);
    const VKM::InfoTextStyle before = VKM::GetInfoTextStyle();
    EXPECT_EQ(m_pComp->SetInfoTextLabels(c.szFirst, c.szSecond), 0);
    const VKM::InfoTextStyle style = VKM::GetInfoTextStyle();
    EXPECT_STREQ(style.szFirstLabel, c.expectFirst);
    EXPECT_STREQ(style.szSecondLabel, c.expectSecond);
    EXPECT_EQ(style.clrInfoText, before.clrInfoText) << "nothing past the second field changes";
    EXPECT_EQ(style.nFontHeight, before.nFontHeight);
    EXPECT_TRUE(rec::Names().empty());
    VKM::SetDefaultInfoTextLabels(saved.szFirstLabel, saved.szSecondLabel);
}

const std::string kLong30(30, 'a');
const std::string kLong30b(30, 'b');

INSTANTIATE_TEST_SUITE_P(Cases, InfoTextLabels,
                         ::testing::ValuesIn(std::vector<LabelsCase>{
                             {"first null", nullptr, "x", "one", "two"},
                             {"second null", "x", nullptr, "one", "two"},
                             {"both null", nullptr, nullptr, "one", "two"},
                             {"both given", "Entered", "Left", "Entered", "Left"},
                             {"empty texts", "", "", "", ""},
                             {"30 characters", kLong30.c_str(), kLong30b.c_str(), "aaaaaaaaaaaaaaaaaaaaaaaa",
                              "bbbbbbbbbbbbbbbbbbbbbbbb"},
                         }),
                         RowName<LabelsCase>);

}  // namespace
