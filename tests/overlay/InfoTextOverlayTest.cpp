// The info-text element, set up directly (no operation creates it).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "overlay/CInfoTextOverlay.h"
#include "overlay/InfoTextStyle.h"
#include "overlay/PassDC.h"
#include "support/NamedRows.h"

namespace {

class InfoTextOverlay : public ::testing::Test {
protected:
    ~InfoTextOverlay() override { VKM::SetDefaultInfoTextLabels("", ""); }
};

TEST_F(InfoTextOverlay, DefaultStyleOnA704By576Window) {
    rec::PassDC canvas(704, 576);
    VKM::SetDefaultInfoTextLabels("In", "Out");
    VKM::CInfoTextOverlay element;
    element.m_nFirstCount = 12;
    element.m_nSecondCount = -3;
    element.SetSize(704, 576);
    element.Draw(canvas.dc());
    const auto texts = canvas.Log("TextOutA");
    ASSERT_EQ(texts.size(), 2u);
    const struct {
        const char* text;
        long long x, y;
    } expected[] = {{"In: 12", 0, 0}, {"Out: -3", 0, 36}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].args.at(0), expected[i].x);
        EXPECT_EQ(texts[i].args.at(1), expected[i].y);
        EXPECT_EQ(texts[i].fontHeight, 22);
        EXPECT_EQ(texts[i].fontWidth, 0);
        EXPECT_EQ(texts[i].textColor, 0x00FFFF00u);
    }
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), 0);
    // The text is really there, in the style's colour (red 0, green and blue 255).
    EXPECT_GT(rec::CountInked(canvas.surface(), 0, 0, 120, 22), 10);
    bool bCyan = false;
    for (int y = 0; y < 22 && !bCyan; ++y)
        for (int x = 0; x < 120 && !bCyan; ++x) bCyan = canvas.surface().At(x, y) == 0x00FFFFu;
    EXPECT_TRUE(bCyan);
}

struct WindowRow {
    const char* what;
    int nWidth, nHeight, nFontHeight;
};

class InfoTextFont : public InfoTextOverlay, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(InfoTextFont, FollowsTheWindowWidth) {
    const WindowRow& c = GetParam();
    rec::PassDC canvas(c.nWidth, c.nHeight);
    VKM::CInfoTextOverlay element;
    element.SetSize(c.nWidth, c.nHeight);
    element.Draw(canvas.dc());
    const auto texts = canvas.Log("TextOutA");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].fontHeight, c.nFontHeight);
    EXPECT_EQ(texts[0].text, ": 0");
}

INSTANTIATE_TEST_SUITE_P(Windows, InfoTextFont,
                         ::testing::ValuesIn(std::vector<WindowRow>{{"1024 x 100", 1024, 100, 32},
                                                                    {"2048 x 100", 2048, 100, 64},
                                                                    {"320 x 900", 320, 900, 10},
                                                                    {"200 x 200", 200, 200, 10}}),
                         RowName<WindowRow>);

TEST_F(InfoTextOverlay, LabelsAreCutAt24Characters) {
    VKM::SetDefaultInfoTextLabels("abcdefghijklmnopqrstuvwxyz", "x");
    const VKM::InfoTextStyle stuStyle = VKM::GetInfoTextStyle();
    EXPECT_STREQ(stuStyle.szFirstLabel, "abcdefghijklmnopqrstuvwx");
    EXPECT_STREQ(stuStyle.szSecondLabel, "x");
    VKM::SetDefaultInfoTextLabels(nullptr, "y");
    EXPECT_STREQ(VKM::GetInfoTextStyle().szSecondLabel, "x");
}

// The style record is shared by the module and written on the client's thread while frames draw;
// each frame draws from one consistent copy of it, never half of one label pair.
TEST(InfoTextConcurrency, LabelsWrittenDuringFramesAreNeverTorn) {
    const std::string strLong(24, 'a'), strOther(24, 'c');
    rec::PassDC canvas(704, 576);
    VKM::CInfoTextOverlay element;
    element.SetSize(704, 576);
    VKM::SetDefaultInfoTextLabels("b", "d");
    std::atomic<bool> bDone{false};
    std::thread writer([&] {
        for (int i = 0; !bDone; ++i) {
            if (i % 2)
                VKM::SetDefaultInfoTextLabels(strLong.c_str(), strOther.c_str());
            else
                VKM::SetDefaultInfoTextLabels("b", "d");
        }
    });
    // At least 300 frames, and on until both label pairs have been drawn (the writer may not get
    // the processor at once).
    int nLong = 0, nFrame = 0;
    for (; nFrame < 300 || ((nLong == 0 || nLong == nFrame) && nFrame < 100000); ++nFrame) {
        canvas.Clear();
        element.Draw(canvas.dc());
        const auto texts = canvas.Log("TextOutA");
        ASSERT_EQ(texts.size(), 2u);
        const bool bLong = texts[0].text == strLong + ": 0";
        if (bLong) ++nLong;
        EXPECT_TRUE(bLong || texts[0].text == "b: 0") << texts[0].text;
        EXPECT_EQ(texts[1].text, bLong ? strOther + ": 0" : std::string("d: 0"));
    }
    bDone = true;
    writer.join();
    VKM::SetDefaultInfoTextLabels("", "");
    // Both label pairs were drawn, so the frames really met the writer.
    EXPECT_GT(nLong, 0);
    EXPECT_LT(nLong, nFrame);
}

}  // namespace
