// The engine's own texts stand clear of each other at every window size: the crowd total, the
// receipt, crowd labels, rule and region names and the event each keep to their own pixels.
#include <algorithm>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace qt {
namespace {

struct SizeRow {
    int width, height;
    bool chinese;  // a ten-item receipt with the Chinese header and Chinese names, else six Latin rows
};

// The receipt as the component lays it out: the header, names in 19-byte pieces, the columns.
std::string ReceiptText(bool chinese) {
    if (!chinese) {
        std::string receipt = "Item                Unit Price     Oty                  Amount\n";
        for (int i = 0; i < 6; ++i)
            receipt += "Coffee beans 1kg    14.90          1                     14.90\n";
        return receipt;
    }
    // "物品", "单价", "数量", "金额" in GBK; the names in UTF-8.
    std::string receipt =
        "\xCE\xEF\xC6\xB7                \xB5\xA5\xBC\xDB     \xCA\xFD\xC1\xBF                  "
        "\xBD\xF0\xB6\xEE\n" +
        std::string(62, '=') + "\n";
    const std::vector<std::string> names = {
        "\xE7\x9F\xBF\xE6\xB3\x89\xE6\xB0\xB4",  // 矿泉水
        "\xE5\x85\xA8\xE9\xBA\xA6\xE9\x9D\xA2\xE5\x8C\x85\xEF\xBC\x88\xE5\x88\x87\xE7\x89\x87"
        "\xE8\xA3\x85\xEF\xBC\x89",      // 全麦面包（切片装）
        "\xE7\x89\x9B\xE5\xA5\xB6",      // 牛奶
        "\xE9\xB8\xA1\xE8\x9B\x8B",      // 鸡蛋
        "\xE5\xA4\xA7\xE7\xB1\xB3 5kg",  // 大米 5kg
        "\xE9\x85\xB1\xE6\xB2\xB9",      // 酱油
        "\xE8\x8B\xB9\xE6\x9E\x9C",      // 苹果
        "\xE7\xBB\xBF\xE8\x8C\xB6\xE9\xA5\xAE\xE6\x96\x99\xE7\x93\xB6\xE8\xA3\x85",  // 绿茶饮料瓶装
        "\xE9\x9D\xA2\xE6\x9D\xA1",                                                  // 面条
        "Coffee"};
    for (const std::string& name : names) {
        std::string last = name;
        size_t at = 0;
        for (; name.size() - at > 19; at += 19) receipt += name.substr(at, 19) + "-\n";
        last = name.substr(at);
        receipt += last + std::string(20 - last.size(), ' ') + "14.90          1                     14.90\n";
    }
    return receipt + std::string(62, '=');
}

class Placement : public EngineTest, public ::testing::WithParamInterface<SizeRow> {};

// Each text in a color of its own over black, without outlines: a pixel with ink of two texts
// has two channels lit.
TEST_P(Placement, NoTextCoversAnother) {
    const SizeRow& c = GetParam();
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.chinese ? " Chinese" : ""));
    EngineCanvas canvas(c.width, c.height);
    ASSERT_EQ(SwitchItem(kPort, 15, 0), 0);
    ASSERT_EQ(SetKindColor(kPort, 3, -1, 0, QltColor{0, 255, 0, 0}), 0);  // rules: green
    ASSERT_EQ(SetKindColor(kPort, 2, -1, 0, QltColor{0, 0, 255, 0}), 0);  // the event: blue
    // A rule named at its counting region's first point, the region's name and its crowd label
    // there too.
    // Its outline runs left and up from the point the names stand at, clear of all the texts; under
    // the taller Chinese receipt it lies lower, where the receipt does not reach.
    const int top = c.chinese ? 6700 : 3700, bottom = top + 600;
    const std::string region = "[[2700," + std::to_string(bottom) + "],[1500," + std::to_string(bottom) +
                               "],[1500," + std::to_string(top) + "]]";
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[{"Name":"Lane A","Config":{"PeopleStatRegions":[{"Name":"Queue",)"
                   R"("Region":)" +
                   region + R"(}]}}],"Event":[{"Code":"Tripwire","Action":"Start"}]})"),
              0);
    // The crowd total, then the receipt just under it, then the crowd label, all red.
    ASSERT_EQ(Text("\xD7\xDC\xC8\xCB\xCA\xFD\xA1\xD6"
                   "9",
                   10, 10, 36, 255, 0, 0),
              0);
    ASSERT_EQ(Text(ReceiptText(c.chinese).c_str(), 15, 40, 36, 255, 0, 0), 0);
    ASSERT_EQ(Text("A\xC8\xCB\xCA\xFD\xA1\xD6"
                   "4",
                   2700 / 8 + 5, bottom / 8 + 25, 36, 255, 0, 0),
              0);
    // An object in the event's blue whose id, just above its box, would lie on the crowd label;
    // its box is not drawn, so that no line meets a text that moves.
    ASSERT_EQ(SetEngineColor(kPort, 7, 77, RGB(0, 0, 255), 1, 0), 0);
    ASSERT_EQ(SwitchItem(kPort, 3, 0), 0);
    ASSERT_EQ(Feed(ObjectBlock({{77, 2793, static_cast<int16_t>(bottom + 678), 3300,
                                 static_cast<int16_t>(std::min(bottom + 1700, 8191))}})),
              0);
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
                         ::testing::Values(SizeRow{352, 288, false}, SizeRow{704, 576, false},
                                           SizeRow{1920, 1080, false}, SizeRow{352, 288, true},
                                           SizeRow{704, 576, true}, SizeRow{1920, 1080, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) +
                                    (info.param.chinese ? "_chinese" : "");
                         });

}  // namespace
}  // namespace qt
