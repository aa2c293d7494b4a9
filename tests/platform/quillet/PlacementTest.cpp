// The engine's own texts stand clear of each other at every window size: the crowd total, the
// receipt, crowd labels, rule and region names and the event each keep to their own pixels.
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace qt {
namespace {

struct SizeRow {
    int width, height;
};

class Placement : public EngineTest, public ::testing::WithParamInterface<SizeRow> {};

// Each text in a color of its own over black, without outlines: a pixel with ink of two texts
// has two channels lit.
TEST_P(Placement, NoTextCoversAnother) {
    const SizeRow& c = GetParam();
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EngineCanvas canvas(c.width, c.height);
    ASSERT_EQ(SwitchItem(kPort, 15, 0), 0);
    ASSERT_EQ(SetKindColor(kPort, 3, -1, 0, QltColor{0, 255, 0, 0}), 0);  // rules: green
    ASSERT_EQ(SetKindColor(kPort, 2, -1, 0, QltColor{0, 0, 255, 0}), 0);  // the event: blue
    // A rule named at its counting region's first point, the region's name and its crowd label
    // there too.
    // Its outline runs left and up from the point the names stand at, clear of all the texts.
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[{"Name":"Lane A","Config":{"PeopleStatRegions":[{"Name":"Queue",)"
                   R"("Region":[[2700,4300],[1500,4300],[1500,3700]]}]}}],)"
                   R"("Event":[{"Code":"Tripwire","Action":"Start"}]})"),
              0);
    // The crowd total, then the receipt just under it, then the crowd label, all red.
    ASSERT_EQ(Text("\xD7\xDC\xC8\xCB\xCA\xFD\xA1\xD6"
                   "9",
                   10, 10, 36, 255, 0, 0),
              0);
    std::string receipt = "Item                Unit Price     Oty                  Amount\n";
    for (int i = 0; i < 6; ++i) receipt += "Coffee beans 1kg    14.90          1                     14.90\n";
    ASSERT_EQ(Text(receipt.c_str(), 15, 40, 36, 255, 0, 0), 0);
    ASSERT_EQ(Text("A\xC8\xCB\xCA\xFD\xA1\xD6"
                   "4",
                   2700 / 8 + 5, 4300 / 8 + 25, 36, 255, 0, 0),
              0);
    // An object in the event's blue whose id, just above its box, would lie on the crowd label;
    // its box is not drawn, so that no line meets a text that moves.
    ASSERT_EQ(SetEngineColor(kPort, 7, 77, RGB(0, 0, 255), 1, 0), 0);
    ASSERT_EQ(SwitchItem(kPort, 3, 0), 0);
    ASSERT_EQ(Feed(ObjectBlock({{77, 2793, 4978, 3300, 6000}})), 0);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        canvas.Clear();
        for (int i = 0; i < c.width * c.height; ++i) canvas.surface().bits()[i] = 0;
        ASSERT_EQ(DrawFrame(kPort, canvas.dc(), canvas.wnd(), frame), 0);
        int shared = 0, red = 0, green = 0, blue = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = canvas.At(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                shared += (r > 0) + (g > 0) + (b > 0) > 1;
                red += r > 0, green += g > 0, blue += b > 0;
            }
        EXPECT_EQ(shared, 0);
        EXPECT_GT(red, 0);
        EXPECT_GT(green, 0);
        EXPECT_GT(blue, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Placement,
                         ::testing::Values(SizeRow{352, 288}, SizeRow{704, 576}, SizeRow{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace qt
