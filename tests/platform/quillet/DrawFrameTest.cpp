// What a frame shows: rules, objects, texts and the event at their mapped places.
#include <cstdlib>
#include <memory>
#include <ostream>

#include "EngineFixture.h"
#include "qvconfigsdk/qvconfigsdk.h"
#include "qvconfigsdk/rules.h"

namespace qt {
namespace {

// A region (1024,1024)-(4096,4096) in the analysis space, a box (5120,5462)-(7168,6827).
const char* kRegionRule = R"({"VideoAnalyseRule":[{"Name":"Gate","Class":"CrossRegionDetection",)"
                          R"("Config":{"DetectRegion":[[1024,1024],[4096,1024],[4096,4096],[1024,4096]]}}]})";
const Obj kBox{42, 5120, 5462, 7168, 6827};

struct MappingCase {
    const char* name;
    int windowWidth, windowHeight;  // the surface is 800 x 600
    int regionTopY, regionMidX;     // the region's top edge
    int boxTopY, boxMidX, boxRightX, boxMidY;
    int textX0, textY0;  // where the text's cell starts
};
void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameMapping : public EngineTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(FrameMapping, RuleObjectAndTextLieAtTheirMappedPlaces) {
    const MappingCase& c = GetParam();
    EngineCanvas canvas(800, 600, c.windowWidth, c.windowHeight);
    ASSERT_EQ(Data(kRegionRule), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(Text("QUILLET", 100, 100, 64, 0, 0, 255), 0);
    ASSERT_EQ(canvas.Frame(), 0);

    // The outline's top edge, and the background inside it.
    EXPECT_EQ(canvas.At(c.regionMidX, c.regionTopY), kRuleGreen);
    EXPECT_EQ(canvas.At(c.regionMidX, c.regionTopY + 40), kBackground);
    // The box's top and right edges, and its empty inside.
    EXPECT_EQ(canvas.At(c.boxMidX, c.boxTopY), kObjectAmber);
    EXPECT_EQ(canvas.At(c.boxRightX, c.boxMidY), kObjectAmber);
    EXPECT_EQ(canvas.At(c.boxMidX, c.boxMidY), kBackground);
    // The text is drawn in its color from its place on, and nowhere else.
    const int inCell = canvas.Count(0x0000FF, c.textX0, c.textY0, c.textX0 + 300, c.textY0 + 60);
    EXPECT_GT(inCell, 20);
    EXPECT_EQ(canvas.CountAll(0x0000FF), inCell);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FrameMapping,
    ::testing::Values(MappingCase{"window800x600", 800, 600, 75, 250, 400, 600, 700, 450, 78, 58},
                      MappingCase{"window400x300", 400, 300, 37, 125, 200, 300, 350, 225, 39, 29},
                      // A window without size: the surface's size is used.
                      MappingCase{"minimised", 0, 0, 75, 250, 400, 600, 700, 450, 78, 58}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, RulesFromSdkRecordsAreDrawnAfterTheBufferIsGone) {
    EngineCanvas canvas(800, 600);
    const int nRules = 2;
    void* buffer = calloc(nRules, kQvcRuleRecordSize);
    ASSERT_NE(buffer, nullptr);
    QltRuleConfig cfg{};
    cfg.pBuffer = buffer;
    cfg.nBufferSize = nRules * kQvcRuleRecordSize;
    int err = -1;
    ASSERT_EQ(ParseJsonConfig("VideoAnalyseRule", kRegionRule, &cfg, sizeof(cfg), &err), 0);
    ASSERT_EQ(cfg.nRuleCount, 1);
    ASSERT_EQ(InputRuleConfig(kPort, 0, &cfg, 0), 0);
    memset(buffer, 0xAB, nRules * kQvcRuleRecordSize);  // the engine must have copied what it needs
    free(buffer);

    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(250, 75), kRuleGreen);
    EXPECT_EQ(canvas.At(100, 200), kRuleGreen);  // left edge
}

TEST_F(EngineTest, DisabledRulesAreNotDrawn) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[{"Name":"Off","Enable":false,"Config":{"DetectRegion":)"
                   R"([[1024,1024],[4096,1024],[4096,4096]]}}]})"),
              0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.CountAll(kRuleGreen), 0);
}

TEST_F(EngineTest, LinesDirectionsAndCountingRegionsAreDrawn) {
    EngineCanvas canvas(800, 600);
    // A line at y = 6000 (439 px), an arrow pointing right at y = 1000 (73 px) ending at x = 7000
    // (683 px), and a counting region with its name at (4096, 2048) = (400, 150).
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[{"Name":"","Config":{"DetectLine":[[1024,6000],[7000,6000]],)"
                   R"("Direction":[[5000,1000],[7000,1000]],"PeopleStatRegions":[{"Name":"ZONE","Region":)"
                   R"([[4096,2048],[6144,2048],[6144,4096],[4096,4096]]}]}}]})"),
              0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);

    EXPECT_EQ(canvas.At(400, 439), kRuleGreen);  // the line
    EXPECT_EQ(canvas.At(600, 73), kRuleGreen);   // the arrow's shaft
    // The head: strokes back from the tip, above and below the shaft.
    EXPECT_GT(canvas.Count(kRuleGreen, 670, 60, 683, 72), 0);
    EXPECT_GT(canvas.Count(kRuleGreen, 670, 75, 683, 86), 0);
    EXPECT_EQ(canvas.At(500, 150), kRuleGreen);  // the counting region's top edge
    bool named = false;
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutW" && e.wtext == W32_WIDE("ZONE")) {
            named = true;
            EXPECT_GE(e.args.at(0), 400);
            EXPECT_GE(e.args.at(1), 150);
        }
    EXPECT_TRUE(named);
}

TEST_F(EngineTest, TextsKeepTheirLinesAndGbkBytes) {
    EngineCanvas canvas(1024, 1024);
    // A receipt-like text of two lines, and a GBK label (the bytes of "人数").
    ASSERT_EQ(Text("AB\nCD", 15, 40, 36, 255, 0, 0), 0);
    ASSERT_EQ(Text("\xC8\xCB\xCA\xFD", 500, 500, 36, 255, 0, 0), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    std::vector<DrawLogEntry> outs;  // the text itself, in its color, not its outline
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutA" && e.textColor == RGB(255, 0, 0)) outs.push_back(e);
    ASSERT_EQ(outs.size(), 4u);
    EXPECT_EQ(outs[0].text, "AB");
    EXPECT_EQ(outs[1].text, "CD");
    EXPECT_EQ(outs[0].args.at(0), 15);
    EXPECT_EQ(outs[0].args.at(1), 40);
    EXPECT_EQ(outs[1].args.at(0), 15);
    EXPECT_GT(outs[1].args.at(1), 40 + 20);  // the next line, one line height down
    // Each double-byte character at its own pair of byte columns.
    EXPECT_EQ(outs[2].text, "\xC8\xCB");
    EXPECT_EQ(outs[3].text, "\xCA\xFD");
    EXPECT_EQ(outs[2].args.at(0), 500);
    EXPECT_GT(outs[3].args.at(0), 500);
    EXPECT_EQ(outs[2].textColor, RGB(255, 0, 0));
    EXPECT_EQ(outs[2].fontHeight, -36);  // a 36-unit size on a 1024-high window
    EXPECT_GT(canvas.Count(0xFF0000, 500, 500, 600, 560), 10);
}

TEST_F(EngineTest, AReceiptLineOf62BytesFitsAFourByThreeWindow) {
    // A receipt's rows are 62 bytes wide at size 36 from x 15; in a 704 x 576 window each byte
    // must get at most (704 - 10) / 62 pixels, or the amount column runs off the right edge.
    EngineCanvas canvas(704, 576);
    const std::string row(62, '#');
    ASSERT_EQ(Text(row.c_str(), 15, 40, 36, 255, 0, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    int right = -1;
    for (int x = 0; x < 704; ++x)
        if (canvas.Count(0xFF0000, x, 20, x + 1, 70) > 0) right = x;
    EXPECT_GE(right, 10 + 58 * 10);  // all 62 cells are drawn ...
    EXPECT_LT(right, 704 - 20);      // ... and the last one ends well inside the window
}

TEST_F(EngineTest, ChineseAndEnglishHeadersKeepTheSameByteColumns) {
    // "单价" takes four bytes, as "Unit" does: the column after them starts at the same x.
    EngineCanvas canvas(704, 576);
    ASSERT_EQ(Text("\xB5\xA5\xBC\xDB  Qty", 15, 40, 36, 255, 0, 0), 0);
    ASSERT_EQ(Text("Unit  Qty", 15, 400, 36, 255, 0, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    const auto rightmost = [&](int top, int bottom) {
        int right = -1;
        for (int x = 0; x < 704; ++x)
            if (canvas.Count(0xFF0000, x, top, x + 1, bottom) > 0) right = x;
        return right;
    };
    const int chinese = rightmost(10, 60), english = rightmost(215, 265);  // text y 40 and 400
    ASSERT_GT(english, 60);  // nine cells of about 10 pixels from x 10
    EXPECT_EQ(chinese, english);
}

TEST_F(EngineTest, TextAtThePlaceOfAnotherReplacesIt) {
    EngineCanvas canvas(1024, 1024);
    ASSERT_EQ(Text("old", 10, 10, 36, 255, 255, 255), 0);
    ASSERT_EQ(Text("new", 10, 10, 36, 255, 255, 255), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    std::vector<std::string> texts;  // in the text's color, not its outline's
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutA" && e.textColor == RGB(255, 255, 255)) texts.push_back(e.text);
    EXPECT_EQ(texts, std::vector<std::string>{"new"});
}

TEST_F(EngineTest, EventNameAndStateAreShown) {
    EngineCanvas canvas(800, 600);
    auto info = std::make_unique<QltEventInfo>();
    memset(info.get(), 0, sizeof(QltEventInfo));
    info->nCount = 1;
    strcpy(info->entries[0].szName, "CrossLineDetection");
    info->entries[0].nState = 1;
    info->entries[0].nAlarmType = 302;
    ASSERT_EQ(InputEventRecord(kPort, 0, info.get(), sizeof(QltEventInfo)), 0);
    info.reset();
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    bool shown = false;
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        if (e.call == "TextOutA" && e.text == "CrossLineDetection  Start" && e.textColor != RGB(0, 0, 0)) {
            EXPECT_FALSE(shown);  // once in its color, the rest is its outline
            shown = true;
            EXPECT_GT(e.args.at(1), 500);  // along the bottom
            EXPECT_EQ(e.textColor, RGB(255, 64, 64));
        }
    EXPECT_TRUE(shown);
    EXPECT_GT(canvas.Count(kEventRed, 0, 500, 400, 600), 10);
}

TEST_F(EngineTest, EventTextFromTheStreamIsShown) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Data(R"({"Event":[{"Code":"LeftDetection","Action":"Stop"}]})"), 0);
    HostEnableDrawLog(canvas.dc(), true);
    ASSERT_EQ(canvas.Frame(), 0);
    bool shown = false;
    for (const DrawLogEntry& e : HostGetDrawLog(canvas.dc()))
        shown |= e.call == "TextOutW" && e.wtext == W32_WIDE("LeftDetection  Stop");
    EXPECT_TRUE(shown);
}

TEST_F(EngineTest, DrawingLeavesTheCallersDcStateAsItWas) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Data(kRegionRule), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(Text("T", 10, 10, 36, 1, 2, 3), 0);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    SetTextColor(canvas.dc(), RGB(7, 7, 7));
    SetBkMode(canvas.dc(), OPAQUE);
    MoveToEx(canvas.dc(), 11, 12, nullptr);
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    const int fonts = HostGetLiveObjectCount(GdiCreateKind::Font);

    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(7, 7, 7));
    EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
    POINT pos{};
    GetCurrentPositionEx(canvas.dc(), &pos);
    EXPECT_EQ(pos.x, 11);
    EXPECT_EQ(pos.y, 12);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);  // every pen and font made is deleted
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), fonts);
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
}

TEST_F(EngineTest, FailedPenOrFontCreationDrawsLessButNeverFails) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Data(kRegionRule), 0);
    ASSERT_EQ(Text("T", 10, 10, 36, 1, 2, 3), 0);
    HostFailNextCreate(GdiCreateKind::Pen, 100);
    HostFailNextCreate(GdiCreateKind::Font, 100);
    EXPECT_EQ(canvas.Frame(), 0);
    HostFailNextCreate(GdiCreateKind::Pen, 0);
    HostFailNextCreate(GdiCreateKind::Font, 0);
    EXPECT_EQ(canvas.CountAll(kRuleGreen), 0);
}

}  // namespace
}  // namespace qt
