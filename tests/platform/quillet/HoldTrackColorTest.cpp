// How long things stay, the track, the item switches, the colors and the object query.
#include <cstring>
#include <functional>
#include <ostream>

#include "EngineFixture.h"

namespace qt {
namespace {

// On an 800 x 600 window the 8192-unit grid puts this square at (100,75)-(400,300): 1024 * 800 /
// 8192 = 100 and 1024 * 600 / 8192 = 75. The tests probe (250,75), the middle of its top edge, so
// a change of the points or of the window size must move that probe too.
const char* kRegionRule =
    R"({"VideoAnalyseRule":[{"Name":"Gate","Config":{"DetectRegion":[[1024,1024],[4096,1024],[4096,4096],[1024,4096]]}}]})";
// The probe (600,400) used throughout is the middle of this box's top edge.
const Obj kBox{42, 5120, 5462, 7168, 6827};  // (500,400)-(700,500) on 800 x 600

TEST_F(EngineTest, TextsVanishAfterTheirHoldFrames) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 2, 3), 0);
    ASSERT_EQ(Text("HOLD", 100, 100, 64, 0, 0, 255), 0);
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(canvas.Frame(kPort, frame), 0);
        EXPECT_GT(canvas.CountAll(0x0000FF), 20);
    }
    ASSERT_EQ(canvas.Frame(kPort, 4), 0);
    EXPECT_EQ(canvas.CountAll(0x0000FF), 0);
}

TEST_F(EngineTest, ObjectsAndEventsGoAfterTheirKindsHoldFrames) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 2), 0);
    ASSERT_EQ(SetHoldFrames(kPort, 2, 4), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(Data(R"({"Event":[{"Code":"E","Action":"Start"}]})"), 0);
    const int expectBox[] = {1, 1, 0, 0, 0};
    const int expectEvent[] = {1, 1, 1, 1, 0};
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(canvas.Frame(kPort, frame + 1), 0);
        EXPECT_EQ(canvas.At(600, 400) == kObjectAmber, expectBox[frame] == 1);
        EXPECT_EQ(canvas.Count(kEventRed, 0, 500, 400, 600) > 0, expectEvent[frame] == 1);
    }
}

TEST_F(EngineTest, NewDataForAnObjectRestartsItsHold) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 2), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), kObjectAmber);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), kBackground);
}

TEST_F(EngineTest, HoldOfZeroKeepsItemsAndAGoneFlagDropsAnObjectAtOnce) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 0), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox, Obj{7, 100, 100, 900, 900}})), 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(DrawFrame(kPort, canvas.dc(), canvas.wnd(), i + 1), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), kObjectAmber);
    Obj gone = kBox;
    gone.flags = 1;
    ASSERT_EQ(Feed(ObjectBlock({gone})), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), kBackground);
    EXPECT_GT(canvas.CountAll(kObjectAmber), 0);  // the other object stays
}

TEST_F(EngineTest, RulesStayUntilReplaced) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 1), 0);
    ASSERT_EQ(SetHoldFrames(kPort, 2, 1), 0);
    ASSERT_EQ(Data(kRegionRule), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(250, 75), kRuleGreen);
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[]})"), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.CountAll(kRuleGreen), 0);
}

// One object walking right along y = 4100 (300 px): five boxes 200 units wide, 1000 apart.
void Walk(int nPort) {
    // All five blocks carry id 5, so they are successive positions of one object. Only the newest
    // box is drawn as a box; the earlier positions can appear only through the track.
    for (int step = 0; step < 5; ++step) {
        const int16_t x = static_cast<int16_t>(1000 + 1000 * step);
        std::vector<uint8_t> block = ObjectBlock({Obj{5, x, 4000, static_cast<int16_t>(x + 200), 4200}});
        ASSERT_EQ(InputBinaryData(nPort, 0, block.data(), static_cast<int>(block.size()), 0), 0);
    }
}

struct TrackCase {
    const char* name;
    int value;
    bool shown;
};
// googletest finds this by argument-dependent lookup, so failures print the case's name instead of
// the raw bytes of the struct.
void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackValue : public EngineTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackValue, TrackAppearsOnlyWithANonZeroValue) {
    EngineCanvas canvas(800, 600);
    int32_t value = GetParam().value;
    ASSERT_EQ(ExchangeParam(kPort, 1, &value, sizeof(value)), 0);
    Walk(kPort);
    ASSERT_EQ(canvas.Frame(), 0);
    // The centres lie at 107, 205, 302, 400 and 498 px; the last box spans (488,292)-(507,307).
    EXPECT_EQ(canvas.At(150, 300) == kObjectAmber, GetParam().shown);
    EXPECT_EQ(canvas.At(300, 300) == kObjectAmber, GetParam().shown);
    EXPECT_EQ(canvas.At(497, 292), kObjectAmber);  // the box itself is drawn either way
}

INSTANTIATE_TEST_SUITE_P(Values, TrackValue,
                         ::testing::Values(TrackCase{"off", 0, false}, TrackCase{"on", 25, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, TrackValueLimitsHowManyRecentPositionsAreDrawn) {
    EngineCanvas canvas(800, 600);
    int32_t value = 2;  // the last two positions: one segment from 400 to 498 px
    ASSERT_EQ(ExchangeParam(kPort, 1, &value, sizeof(value)), 0);
    Walk(kPort);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(450, 300), kObjectAmber);
    EXPECT_EQ(canvas.At(300, 300), kBackground);
}

struct SwitchCase {
    const char* name;
    int item;
    // A negative x means that no single pixel is known in advance, as with glyphs; the test then
    // counts the color over the whole window, which works only if nothing else in the scene draws
    // that color.
    int x, y;  // a pixel that item draws
    uint32_t color;
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemSwitch : public EngineTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ItemSwitch, SwitchedOffItemsAreNotDrawnAndComeBackWhenOn) {
    const SwitchCase& c = GetParam();
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(
        Data(
            R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":[[1024,1024],[4096,1024],[4096,4096],[1024,4096]],)"
            R"("DetectLine":[[1024,6000],[7000,6000]]}}]})"),
        0);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 0), 0);
    ASSERT_EQ(SetHoldFrames(kPort, 2, 0), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(Text("TEXT", 100, 100, 64, 0, 0, 255), 0);

    ASSERT_EQ(SwitchItem(kPort, c.item, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    if (c.x >= 0)
        EXPECT_NE(canvas.At(c.x, c.y), c.color);
    else
        EXPECT_EQ(canvas.CountAll(c.color), 0);
    ASSERT_EQ(SwitchItem(kPort, c.item, 1), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    if (c.x >= 0)
        EXPECT_EQ(canvas.At(c.x, c.y), c.color);
    else
        EXPECT_GT(canvas.CountAll(c.color), 0);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemSwitch,
                         ::testing::Values(SwitchCase{"regions", 1, 250, 75, kRuleGreen},
                                           SwitchCase{"lines", 2, 400, 439, kRuleGreen},
                                           SwitchCase{"boxes", 3, 600, 400, kObjectAmber},
                                           SwitchCase{"texts", 7, -1, -1, 0x0000FF}),
                         [](const auto& info) { return std::string(info.param.name); });

// A scene with something of every item, each in its own part of an 800 x 600 window: switching
// one item off changes pixels only inside that item's part, and switching it on again restores
// the frame exactly.
TEST_F(EngineTest, EachItemSwitchRemovesOnlyWhatThatItemDraws) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(
        Data(
            R"({"VideoAnalyseRule":[{"Name":"Rule","Config":{)"
            R"("DetectRegion":[[1024,1024],[2048,1024],[2048,2048],[1024,2048]],)"
            R"("DetectLine":[[1024,6000],[3000,6000]],"Direction":[[5000,1024],[5000,2048]],)"
            R"("PeopleStatRegions":[{"Name":"P","Region":[[6000,1024],[7000,1024],[7000,2048],[6000,2048]]}]}}]})"),
        0);
    ASSERT_EQ(Data(R"({"Event":[{"Code":"Alarm","Action":"Start"}]})"), 0);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 0), 0);
    ASSERT_EQ(SetHoldFrames(kPort, 2, 0), 0);
    ASSERT_EQ(Feed(ObjectBlock({kBox})), 0);
    ASSERT_EQ(Text("TEXT", 100, 800, 64, 0, 0, 255), 0);

    const auto pixels = [&canvas] {
        const host::Surface& s = canvas.surface();
        return std::vector<uint32_t>(s.bits(), s.bits() + s.width() * s.height());
    };
    ASSERT_EQ(canvas.Frame(), 0);
    const std::vector<uint32_t> all = pixels();
    const struct {
        const char* name;
        int item;
        RECT part;  // where the item draws, in window pixels
    } cases[] = {
        {"detection region", 1, {95, 70, 206, 156}}, {"detection line", 2, {90, 430, 300, 450}},
        {"object box", 3, {490, 390, 710, 510}},     {"object id", 4, {495, 370, 600, 400}},
        {"direction", 5, {460, 65, 516, 160}},       {"counting region", 6, {575, 65, 695, 160}},
        {"engine text", 7, {70, 460, 250, 520}},     {"last event", 8, {0, 530, 400, 600}},
        {"rule name", 14, {95, 40, 200, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SwitchItem(kPort, c.item, 0), 0);
        ASSERT_EQ(canvas.Frame(), 0);
        const std::vector<uint32_t> off = pixels();
        int nChanged = 0, nOutside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (off[y * 800 + x] == all[y * 800 + x]) continue;
                ++nChanged;
                const bool inside =
                    x >= c.part.left && x < c.part.right && y >= c.part.top && y < c.part.bottom;
                if (!inside && nOutside++ == 0)
                    ADD_FAILURE() << "changed outside its part at " << x << "," << y;
            }
        EXPECT_GT(nChanged, 0);
        ASSERT_EQ(SwitchItem(kPort, c.item, 1), 0);
        ASSERT_EQ(canvas.Frame(), 0);
        EXPECT_TRUE(pixels() == all);
    }
}

TEST_F(EngineTest, ObjectColorByIdThenByTypeThenByKind) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(SetHoldFrames(kPort, 1, 0), 0);
    Obj typed = kBox;
    typed.type = 2;
    ASSERT_EQ(Feed(ObjectBlock({typed})), 0);

    ASSERT_EQ(SetKindColor(kPort, 1, 2, 0, QltColor{0, 0, 255, 255}), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), 0x0000FFu);
    ASSERT_EQ(SetEngineColor(kPort, 7, 42, RGB(255, 0, 255), true, false), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), 0xFF00FFu);
    // Not custom: the id's color goes, as SetObjectColor's "Default" asks.
    ASSERT_EQ(SetEngineColor(kPort, 7, 42, RGB(0, 255, 0), false, false), 0);
    ASSERT_EQ(SetKindColor(kPort, 1, 2, 0, QltColor{0, 0, 0, 0}), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(600, 400), kObjectAmber);
}

// Objects of more colors than a frame keeps pens for: each box in its own color, every pen made
// deleted after.
TEST_F(EngineTest, ObjectsOfManyColorsEachKeepTheirColor) {
    EngineCanvas canvas(800, 600);
    constexpr int kObjects = 12;
    std::vector<Obj> objects;
    for (int i = 0; i < kObjects; ++i) {
        const int16_t x = static_cast<int16_t>(200 + i * 640);
        objects.push_back(Obj{i + 1, x, 2048, static_cast<int16_t>(x + 400), 4096});
        ASSERT_EQ(SetEngineColor(kPort, 7, i + 1, RGB(20 * i + 10, 255 - 20 * i, 100), true, false), 0);
    }
    std::vector<uint8_t> block;
    for (const Obj& o : objects) {
        const std::vector<uint8_t> one = ObjectBlock({o});
        block.insert(block.end(), one.begin(), one.end());
    }
    ASSERT_EQ(Feed(block), 0);
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(canvas.Frame(), 0);
        for (int i = 0; i < kObjects; ++i) {
            const int x = (objects[i].l + objects[i].r) / 2 * 800 / 8192;
            const uint32_t want = (uint32_t(20 * i + 10) << 16) | (uint32_t(255 - 20 * i) << 8) | 100u;
            EXPECT_EQ(canvas.At(x, 150), want) << "object " << i + 1;  // the box's top edge
        }
        EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);
    }
}

TEST_F(EngineTest, KindColorAndItsAllZeroDefault) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Data(kRegionRule), 0);
    ASSERT_EQ(SetKindColor(kPort, 3, -1, 0, QltColor{255, 255, 255, 0}), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(250, 75), 0xFFFFFFu);
    // What the component sends right after opening a port: the kind's own color again.
    ASSERT_EQ(SetKindColor(kPort, 3, -1, 0, QltColor{0, 0, 0, 0}), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.At(250, 75), kRuleGreen);
}

// The query works in the 8192 grid on the objects held, so no canvas or frame is needed. One
// record serves both ways: the point goes in at bytes 0 and 4, and the answer overwrites it from
// byte 0.
TEST_F(EngineTest, ObjectContextAnswersTheObjectUnderAPoint) {
    ASSERT_EQ(Feed(ObjectBlock({kBox, Obj{9, 6000, 6000, 6500, 6500, 4, 0}})), 0);
    struct {
        // (6100,6100) lies in both boxes, as kBox spans 5120-7168 by 5462-6827; the answer must be
        // 9, the smaller box and the one fed later. (5200,5500) is in kBox alone and (100,100) in
        // neither, which gives id -1.
        int32_t x, y, id, type;
    } cases[] = {{6100, 6100, 9, 4}, {5200, 5500, 42, 0}, {100, 100, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        uint8_t record[128];
        // The nonzero fill makes a field that the call leaves unwritten differ from the expected
        // values.
        memset(record, 0x5A, sizeof(record));
        memcpy(record, &c.x, 4);
        memcpy(record + 4, &c.y, 4);
        ASSERT_EQ(ExchangeParam(kPort, 6, record, sizeof(record)), 0);
        int32_t v[12];
        memcpy(v, record, sizeof(v));
        EXPECT_EQ(v[0], c.id);
        EXPECT_EQ(v[1], c.y);  // the second input stays
        EXPECT_EQ(v[2], c.id >= 0 ? 1 : 0);
        // The number of objects held stands at byte 96 and is filled in even when the point hits
        // nothing.
        int32_t held = 0;
        memcpy(&held, record + 96, 4);
        EXPECT_EQ(held, 2);
        if (c.id == 9) {
            EXPECT_EQ(v[3], 4);  // type
            EXPECT_EQ(v[5], 6000);
            EXPECT_EQ(v[8], 6500);
        }
    }
}

// The object under a point as the object-context query answers it: id (-1 for none), track
// points held and the number of objects the port holds.
struct Context {
    int32_t id, trackPoints, held;
};
Context QueryAt(int32_t x, int32_t y) {
    uint8_t record[128] = {};
    memcpy(record, &x, 4);
    memcpy(record + 4, &y, 4);
    EXPECT_EQ(ExchangeParam(kPort, 6, record, sizeof(record)), 0);
    Context c{};
    memcpy(&c.id, record, 4);
    memcpy(&c.trackPoints, record + 44, 4);
    memcpy(&c.held, record + 96, 4);
    return c;
}

constexpr uint16_t kGone = 1;  // the record flag: the object has left

// Object i of the churn: a box of its own on a 32 x 32 grid, found by its centre.
Obj GridObject(int i, uint16_t flags = 0) {
    const int16_t x = static_cast<int16_t>((i % 32) * 250), y = static_cast<int16_t>((i / 32 % 32) * 250);
    // Scattered ids, so that many meet in the port's index.
    uint32_t id = static_cast<uint32_t>(i) * 0x9E3779B9u;
    id ^= id >> 15;
    id *= 0x85EBCA6Bu;
    id ^= id >> 13;
    return Obj{static_cast<int32_t>(id & 0x7FFFFFFF), x, y,    static_cast<int16_t>(x + 100),
               static_cast<int16_t>(y + 100),         0, flags};
}

TEST_F(EngineTest, ObjectsComeAndGoWithoutLosingAnyOtherAndTheTableIsBounded) {
    ASSERT_EQ(SetHoldFrames(kPort, 1, 0), 0);
    auto feed = [&](int from, int to, uint16_t flags, int step = 1) {
        std::vector<uint8_t> block;
        for (int i = from; i < to; i += step) {
            const std::vector<uint8_t> one = ObjectBlock({GridObject(i, flags)});
            block.insert(block.end(), one.begin(), one.end());
        }
        ASSERT_EQ(Feed(block), 0);
    };
    // More new objects than a port holds: the first 1,024 are taken.
    feed(0, 1100, 0);
    EXPECT_EQ(QueryAt(50, 50).held, 1024);
    // Every third one leaves; the ids left behind them in the index are still found.
    feed(0, 1024, kGone, 3);
    for (int i = 0; i < 1024; ++i) {
        SCOPED_TRACE(i);
        const Obj o = GridObject(i);
        const Context c = QueryAt(o.l + 50, o.t + 50);
        ASSERT_EQ(c.id, i % 3 == 0 ? -1 : o.id);
        ASSERT_EQ(c.held, 1024 - 342);
    }
    // Records for all of them again: those held are updated in place (not taken as new ones),
    // and the room of those that left goes to them; a frame counts none out with a hold of 0.
    feed(0, 1024, 0);
    EXPECT_EQ(QueryAt(50, 50).held, 1024);
    EngineCanvas canvas(64, 64);
    ASSERT_EQ(canvas.Frame(), 0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(QueryAt(GridObject(i).l + 50, GridObject(i).t + 50).id, GridObject(i).id);
    // A track keeps the last 256 points of an object that keeps moving.
    for (int step = 0; step < 300; ++step) {
        Obj o = GridObject(5);
        o.r = static_cast<int16_t>(o.r + step % 2 * 10);
        ASSERT_EQ(Feed(ObjectBlock({o})), 0);
    }
    EXPECT_EQ(QueryAt(GridObject(5).l + 50, GridObject(5).t + 50).trackPoints, 256);
}

// Blocks name their objects in any order: each record updates the object it names, wherever
// that object stood in the block before, and a track gains a point only when the object moves.
TEST_F(EngineTest, RecordsUpdateTheObjectTheyNameWhateverTheirPlaceInTheBlock) {
    const Obj a{11, 0, 0, 100, 100}, b{22, 1000, 0, 1100, 100}, c{33, 2000, 0, 2100, 100},
        d{44, 3000, 0, 3100, 100};
    auto moved = [](Obj o) {
        o.r = static_cast<int16_t>(o.r + 20);
        return o;
    };
    auto gone = [](Obj o) {
        o.flags = kGone;
        return o;
    };
    struct Step {
        const char* name;
        std::vector<uint8_t> block;
        int32_t points[4];  // track points of a, b, c and d; -1 for an object not held
        int32_t held;
    } steps[] = {
        {"the first block", ObjectBlock({a, b, c}), {1, 1, 1, -1}, 3},
        {"the same objects at other places, one moved", ObjectBlock({c, moved(a), b}), {2, 1, 1, -1}, 3},
        {"one moves, one comes, one goes", ObjectBlock({moved(b), d, gone(a)}), {-1, 2, 1, 1}, 3},
        {"an object moves back to where it was", ObjectBlock({b, d}), {-1, 3, 1, 1}, 3},
        {"an id twice in one block", ObjectBlock({d, moved(d)}), {-1, 3, 1, 2}, 3},
        {"a gone object comes again with a track of its own", ObjectBlock({a, moved(d)}), {1, 3, 1, 2}, 4},
    };
    const Obj objs[] = {a, b, c, d};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(Feed(step.block), 0);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(objs[i].id);
            const Context got = QueryAt(objs[i].l + 50, objs[i].t + 50);
            EXPECT_EQ(got.id, step.points[i] < 0 ? -1 : objs[i].id);
            if (step.points[i] >= 0) {
                EXPECT_EQ(got.trackPoints, step.points[i]);
            }
            EXPECT_EQ(got.held, step.held);
        }
    }
}

}  // namespace
}  // namespace qt
