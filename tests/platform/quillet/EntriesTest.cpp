// The entries' answers to bad arguments, the port registry, and the trace hook.
#include <cstring>
#include <functional>
#include <memory>

#include "EngineFixture.h"

namespace qt {
namespace {

// Calls the engine's entries directly and judges them by return code, by the pixels of a drawn
// frame and by the trace lines they emit. The fixture tests start with the engine running and
// kPort open, so they only feed data, draw and compare. The plain tests start and clean up the
// engine themselves, because they check what happens before startup, after the last cleanup, or in
// the trace from its first line. Order matters throughout: canvas checks need a frame drawn after
// the data went in, and trace lines are matched to calls by position.
struct BadCall {
    const char* name;
    // Runs later, from the loop over the table. The lambdas capture by reference, so the buffers
    // and records they use are declared before the table and live as long as it does.
    std::function<int()> call;
};

TEST_F(EngineTest, BadArgumentsAnswerMinusOneAndChangeNothing) {
    EngineCanvas canvas(800, 600);
    std::vector<uint8_t> block = ObjectBlock({Obj{1, 100, 100, 4000, 4000}});
    uint8_t record[128] = {};
    // A value that would switch the track on if it were taken. The calls using it pass a length of
    // 2 instead of 4, or an unknown port, so both must leave the port without a track.
    int32_t track = 25;
    QltTextItem item{"x", 0, 0, 36, 255, 0, 0, 0};
    QltRuleConfig cfgNegative{-1, {}, nullptr, 0, 0};
    QltRuleConfig cfgNullBuffer{1, {}, nullptr, 347776, 0};
    QltRuleConfig cfgNegativeSize{1, {}, record, -5, 0};
    auto events = std::make_unique<QltEventInfo>();
    memset(events.get(), 0, sizeof(QltEventInfo));
    // One above the limit of 64. The full structure size goes with it in one call, so there the
    // count alone is at fault; another call passes only 4 bytes.
    events->nCount = 65;
    auto shortEvent = std::make_unique<QltEventInfo>();
    memset(shortEvent.get(), 0, sizeof(QltEventInfo));
    // The count is acceptable here, but the call passes a size of 100, which does not cover the
    // one entry it announces.
    shortEvent->nCount = 1;
    const int unknown = kPort + 100;

    const BadCall calls[] = {
        {"draw on an unknown port", [&] { return DrawFrame(unknown, canvas.dc(), canvas.wnd(), 1); }},
        {"draw on no DC", [&] { return DrawFrame(kPort, nullptr, canvas.wnd(), 1); }},
        {"finish an unknown port", [&] { return FinishFrame(unknown); }},
        {"close an unknown port", [&] { return CloseEnginePort(unknown); }},
        {"open a negative port", [&] { return OpenEnginePort(-2); }},
        {"kind color for kind 0",
         [&] {
             return SetKindColor(kPort, 0, -1, 0, QltColor{1, 2, 3, 4});
         }},
        {"kind color for kind 4",
         [&] {
             return SetKindColor(kPort, 4, -1, 0, QltColor{1, 2, 3, 4});
         }},
        {"kind color item for rules",
         [&] {
             // Kind 3 takes a color only for the kind as a whole, with item -1; an item number
             // such as 5 is refused. Kind 1 does accept one, for an object type.
             return SetKindColor(kPort, 3, 5, 0, QltColor{1, 2, 3, 4});
         }},
        {"kind color unknown port",
         [&] {
             return SetKindColor(unknown, 1, -1, 0, QltColor{1, 2, 3, 4});
         }},
        {"hold for kind 3", [&] { return SetHoldFrames(kPort, 3, 10); }},
        {"negative hold", [&] { return SetHoldFrames(kPort, 1, -1); }},
        {"hold unknown port", [&] { return SetHoldFrames(unknown, 1, 10); }},
        {"null text", [&] { return InputData(kPort, nullptr, 10, 1); }},
        {"negative text length", [&] { return InputData(kPort, "{}", -1, 1); }},
        {"text that is not JSON", [&] { return InputData(kPort, "{\"VideoAnalyseRule\":[", 21, 1); }},
        {"deeply nested text",
         [&] {
             // 5,000 arrays inside each other, properly closed, so the text is well formed and
             // only its depth can be the reason for refusing it.
             static const std::string deep = std::string(5000, '[') + std::string(5000, ']');
             return InputData(kPort, deep.c_str(), static_cast<int>(deep.size()), 1);
         }},
        {"text unknown port", [&] { return InputData(unknown, "{}", 2, 1); }},
        {"null object data", [&] { return InputBinaryData(kPort, 0, nullptr, 232, 0); }},
        {"negative object length", [&] { return InputBinaryData(kPort, 0, block.data(), -232, 0); }},
        {"negative object kind", [&] { return InputKindData(kPort, -7, block.data(), 232, 0); }},
        {"objects unknown port", [&] { return InputKindData(unknown, 7, block.data(), 232, 0); }},
        {"null text items", [&] { return AddEngineText(kPort, nullptr, 1); }},
        {"negative text count", [&] { return AddEngineText(kPort, &item, -1); }},
        {"absurd text count", [&] { return AddEngineText(kPort, &item, 1 << 30); }},
        {"text items unknown port", [&] { return AddEngineText(unknown, &item, 1); }},
        {"null rule record", [&] { return InputRuleConfig(kPort, 0, nullptr, 0); }},
        {"negative rule count", [&] { return InputRuleConfig(kPort, 0, &cfgNegative, 0); }},
        {"rule buffer missing", [&] { return InputRuleConfig(kPort, 0, &cfgNullBuffer, 0); }},
        {"negative rule buffer size", [&] { return InputRuleConfig(kPort, 0, &cfgNegativeSize, 0); }},
        {"null event record", [&] { return InputEventRecord(kPort, 0, nullptr, sizeof(QltEventInfo)); }},
        {"event record too short", [&] { return InputEventRecord(kPort, 0, events.get(), 4); }},
        {"event count above 64",
         [&] { return InputEventRecord(kPort, 0, events.get(), sizeof(QltEventInfo)); }},
        {"event entry beyond size", [&] { return InputEventRecord(kPort, 0, shortEvent.get(), 100); }},
        {"exchange null record", [&] { return ExchangeParam(kPort, 1, nullptr, 4); }},
        {"exchange short track", [&] { return ExchangeParam(kPort, 1, &track, 2); }},
        {"exchange negative track",
         [&] {
             // The length of 4 is right, so the refusal has to come from the value. Zero is a
             // valid value and means no track.
             int32_t v = -3;
             return ExchangeParam(kPort, 1, &v, 4);
         }},
        {"exchange short context", [&] { return ExchangeParam(kPort, 6, record, 64); }},
        {"exchange unknown command", [&] { return ExchangeParam(kPort, 99, record, 128); }},
        {"exchange unknown port", [&] { return ExchangeParam(unknown, 1, &track, 4); }},
        {"unknown item", [&] { return SwitchItem(kPort, 9, 0); }},
        {"item 0", [&] { return SwitchItem(kPort, 0, 0); }},
        {"item unknown port", [&] { return SwitchItem(unknown, 1, 0); }},
        {"unknown color command", [&] { return SetEngineColor(kPort, 3, 1, RGB(1, 2, 3), true, false); }},
        {"color unknown port", [&] { return SetEngineColor(unknown, 7, 1, RGB(1, 2, 3), true, false); }},
    };
    // The calls share one running engine and one open port. EXPECT instead of ASSERT lets the loop
    // go on after a wrong answer, and the scoped name tells which entry gave it.
    for (const BadCall& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), -1);
    }
    // Nothing of it took hold: the port draws nothing, and the refused track value of 25 was
    // not kept, so an object that moves leaves no track.
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.Painted(0, 0, 800, 600), 0);
    // Both records carry id 1, so the second moves the same object. With a track value in force,
    // these two positions would be joined by a line.
    ASSERT_EQ(Feed(ObjectBlock({Obj{1, 1000, 4000, 1200, 4200}})), 0);
    ASSERT_EQ(Feed(ObjectBlock({Obj{1, 5000, 4000, 5200, 4200}})), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    // Shows that the port still takes and draws objects after all the refusals, and in the default
    // color; without this the empty pixel below would prove nothing.
    EXPECT_GT(canvas.CountAll(kObjectAmber), 0);
    // The centres are (1100,4100) and (5100,4100) in 8192nds of the window, about (107,300) and
    // (498,300) in pixels. A track would pass through (300,300), while both boxes lie well away
    // from it.
    EXPECT_EQ(canvas.At(300, 300), kBackground);
}

TEST_F(EngineTest, ShortAndOddLengthsReadOnlyWholeRecords) {
    EngineCanvas canvas(800, 600);
    // On 800 x 600 the first box covers about (9,7)-(390,292) and the second (488,366)-(585,439),
    // so each region counted below can hold pixels of one of them only.
    std::vector<uint8_t> block = ObjectBlock({Obj{1, 100, 100, 4000, 4000}, Obj{2, 5000, 5000, 6000, 6000}});
    // One byte short of two records: only the first is read.
    ASSERT_EQ(InputBinaryData(kPort, 0, block.data(), 463, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_GT(canvas.Count(kObjectAmber, 0, 0, 400, 300), 0);
    EXPECT_EQ(canvas.Count(kObjectAmber, 450, 350, 800, 600), 0);
    // Below one record: accepted, nothing read.
    ASSERT_EQ(InputBinaryData(kPort, 0, block.data() + 232, 231, 0), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.Count(kObjectAmber, 450, 350, 800, 600), 0);
}

TEST_F(EngineTest, RuleRecordCountIsBoundedByItsBuffer) {
    // A count far above what the buffer holds: only whole records inside the buffer are read.
    std::vector<uint8_t> buffer(347776 + 1000, 0);
    // The count of 1000 cannot be met by the buffer, yet the answer is 0: an excessive count is
    // cut down, not refused. A negative count is refused.
    QltRuleConfig cfg{1000, {}, buffer.data(), static_cast<int32_t>(buffer.size()), 0};
    EXPECT_EQ(InputRuleConfig(kPort, 0, &cfg, 0), 0);
    // Five records are announced in only 1,000 bytes, and this too is accepted. The return code is
    // all that is checked here.
    QltRuleConfig none{5, {}, buffer.data(), 1000, 0};
    EXPECT_EQ(InputRuleConfig(kPort, 0, &none, 0), 0);
}

// Uses TEST and not the fixture, since the engine must not be running at first. Startups are
// counted: two of them need two cleanups before the ports go.
TEST(EngineRegistry, PortsExistOnlyBetweenStartupAndTheLastCleanup) {
    EXPECT_EQ(OpenEnginePort(1), -1);  // not started
    EXPECT_EQ(EngineCleanup(), -1);
    ASSERT_EQ(EngineStartup(), 0);
    ASSERT_EQ(EngineStartup(), 0);  // a second component in the process
    ASSERT_EQ(OpenEnginePort(1), 0);
    ASSERT_EQ(OpenEnginePort(0), 0);  // the component opens port 0 too, and never closes it
    // SetHoldFrames serves as a probe for the port: 0 while it exists, -1 once it is gone.
    EXPECT_EQ(SetHoldFrames(1, 1, 5), 0);
    ASSERT_EQ(EngineCleanup(), 0);
    EXPECT_EQ(SetHoldFrames(1, 1, 5), 0);  // still running for the other component
    ASSERT_EQ(EngineCleanup(), 0);
    EXPECT_EQ(SetHoldFrames(1, 1, 5), -1);
    // Port 0 was left open on purpose, so its absence shows that the last cleanup removes ports
    // nobody closed.
    EXPECT_EQ(SetHoldFrames(0, 1, 5), -1);
    EXPECT_EQ(CloseEnginePort(1), -1);  // the component closes its ports after cleanup
}

TEST_F(EngineTest, ReopeningAPortStartsItAfresh) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(Text("OLD", 100, 100, 64, 0, 0, 255), 0);
    // Opening a port that is already open succeeds and drops what it held, here the text.
    ASSERT_EQ(OpenEnginePort(kPort), 0);
    ASSERT_EQ(canvas.Frame(), 0);
    EXPECT_EQ(canvas.Painted(0, 0, 800, 600), 0);
    ASSERT_EQ(CloseEnginePort(kPort), 0);
    EXPECT_EQ(Text("GONE", 100, 100, 64, 0, 0, 255), -1);
    EXPECT_EQ(CloseEnginePort(kPort), -1);
    // A closed number can be opened again. This also hands TearDown an open port, as it was given.
    ASSERT_EQ(OpenEnginePort(kPort), 0);
}

TEST_F(EngineTest, PortsAreSeparate) {
    EngineCanvas canvas(800, 600);
    ASSERT_EQ(OpenEnginePort(kPort + 1), 0);
    ASSERT_EQ(Text("ONE", 100, 100, 64, 0, 0, 255), 0);
    // The port without data is drawn first and must stay blank. Frame clears the canvas each time,
    // so the next frame does not build on this one.
    ASSERT_EQ(canvas.Frame(kPort + 1), 0);
    EXPECT_EQ(canvas.Painted(0, 0, 800, 600), 0);
    ASSERT_EQ(canvas.Frame(kPort), 0);
    EXPECT_GT(canvas.CountAll(0x0000FF), 0);
    ASSERT_EQ(CloseEnginePort(kPort + 1), 0);
}

TEST_F(EngineTest, TraceReportsEachCallOnceAsOneJsonObject) {
    EngineCanvas canvas(800, 600);
    // Created after SetUp has run, so startup and the port opening are not recorded. It is
    // destroyed before TearDown, which unhooks it while the engine still runs.
    TraceRecorder trace;
    std::vector<uint8_t> block = ObjectBlock({Obj{11, 1, 2, 3, 4}});
    // The literal is split before the 3 because a hex escape takes in every hex digit that
    // follows; joined, it would read as one escape with the value D63.
    QltTextItem items[2] = {{"\xC8\xCB\xCA\xFD\xA1\xD6"
                             "3",
                             105, 225, 36, 255, 0, 0, 0},
                            {"say \"hi\"\n", 10, 10, 36, 0, 0, 0, 0}};
    auto events = std::make_unique<QltEventInfo>();
    memset(events.get(), 0, sizeof(QltEventInfo));
    events->nCount = 1;
    strcpy(events->entries[0].szName, "Tripwire");
    events->entries[0].nState = 2;
    events->entries[0].nAlarmType = 302;
    events->entries[0].nObjectCount = 1;
    int32_t track = 25;

    ASSERT_EQ(SetHoldFrames(kPort, 1, 75), 0);
    ASSERT_EQ(InputKindData(kPort, 7, block.data(), static_cast<int>(block.size()), 9), 0);
    ASSERT_EQ(AddEngineText(kPort, items, 2), 0);
    ASSERT_EQ(InputEventRecord(kPort, 0, events.get(), sizeof(QltEventInfo)), 0);
    ASSERT_EQ(ExchangeParam(kPort, 1, &track, 4), 0);
    ASSERT_EQ(Data(R"({"VideoAnalyseRule":[{"Name":"Zone \u00e9"}]})"), 0);
    ASSERT_EQ(DrawFrame(kPort, canvas.dc(), canvas.wnd(), 17), 0);
    // A refused call is traced as well, with its result of -1, which makes it the eighth line.
    EXPECT_EQ(SwitchItem(kPort, 99, 1), -1);

    const std::vector<Json::Value> lines = trace.Parsed();
    ASSERT_EQ(lines.size(), 8u);
    // Compared as raw text, so the order of the keys and the lack of spaces are fixed too, not
    // just the values.
    EXPECT_EQ(trace.Lines()[0], R"({"call":"SetHoldFrames","port":3,"kind":1,"frames":75,"result":0})");

    const Json::Value& objects = lines[1];
    EXPECT_EQ(objects["call"].asString(), "InputKindData");
    EXPECT_EQ(objects["kind"].asInt(), 7);
    EXPECT_EQ(objects["len"].asInt(), 232);
    EXPECT_EQ(objects["param"].asInt(), 9);
    EXPECT_EQ(objects["records"].asInt(), 1);
    EXPECT_EQ(objects["objects"][0]["id"].asInt(), 11);
    EXPECT_EQ(objects["objects"][0]["box"][3].asInt(), 4);

    const Json::Value& texts = lines[2];
    EXPECT_EQ(texts["count"].asInt(), 2);
    EXPECT_EQ(texts["items"][0]["text"].asString(), "人数≈3");  // GBK reported as UTF-8
    EXPECT_EQ(texts["items"][0]["x"].asInt(), 105);
    EXPECT_EQ(texts["items"][0]["rgb"][0].asInt(), 255);
    EXPECT_EQ(texts["items"][1]["text"].asString(), "say \"hi\"\n");

    const Json::Value& event = lines[3];
    EXPECT_EQ(event["name"].asString(), "Tripwire");
    // The record's numeric state 2 is reported as a word.
    EXPECT_EQ(event["state"].asString(), "Stop");
    EXPECT_EQ(event["type"].asInt(), 302);
    EXPECT_EQ(event["count"].asInt(), 1);

    EXPECT_EQ(lines[4]["value"].asInt(), 25);
    EXPECT_EQ(lines[5]["text"].asString(), R"({"VideoAnalyseRule":[{"Name":"Zone \u00e9"}]})");
    EXPECT_EQ(lines[5]["rules"].asInt(), 1);
    EXPECT_EQ(lines[6]["frame"].asInt(), 17);
    EXPECT_EQ(lines[6]["width"].asInt(), 800);
    // These count items, not pixels. The box of 1 to 4 units is under one pixel wide and still
    // counts, as does the event whose state is Stop.
    EXPECT_EQ(lines[6]["drawn"]["objects"].asInt(), 1);
    EXPECT_EQ(lines[6]["drawn"]["texts"].asInt(), 2);
    EXPECT_EQ(lines[6]["drawn"]["event"].asInt(), 1);
    EXPECT_EQ(lines[7]["result"].asInt(), -1);
}

TEST(EngineTrace, StartupAndCleanupAreReportedAndAClearedHookIsSilent) {
    // Hooked before the engine starts, since EngineStartup itself has to be reported.
    TraceRecorder trace;
    ASSERT_EQ(EngineStartup(), 0);
    ASSERT_EQ(EngineCleanup(), 0);
    QltSetTrace(nullptr, nullptr);
    ASSERT_EQ(EngineStartup(), 0);
    ASSERT_EQ(EngineCleanup(), 0);
    // Comparing the whole list shows both that the first pair was reported and that the second
    // pair, run after the hook was cleared, added nothing.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{R"({"call":"EngineStartup","result":0})",
                                                       R"({"call":"EngineCleanup","result":0})"}));
}

TEST(EngineTrace, InvalidUtf8InATextIsReplacedNotPassedOn) {
    ASSERT_EQ(EngineStartup(), 0);
    ASSERT_EQ(OpenEnginePort(kPort), 0);
    TraceRecorder trace;
    const char text[] = "{\"a\":\"\xFF\xC3\"}";
    // sizeof counts the closing null, so the length passed is 11 for 10 bytes of text. The result
    // is ignored, as only the trace matters here.
    InputData(kPort, text, sizeof(text), 0);
    const std::vector<Json::Value> lines = trace.Parsed();
    ASSERT_EQ(lines.size(), 1u);
    // Each bad byte becomes one U+FFFD, three bytes in UTF-8: FF is not valid anywhere, and C3
    // lacks the byte that should follow it. The reported text ends before the null, though len
    // below includes it.
    EXPECT_EQ(lines[0]["text"].asString(), "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}");
    EXPECT_EQ(lines[0]["len"].asInt(), static_cast<int>(sizeof(text)));
    // The port is still open; this last cleanup ends it. The lines were copied out before, so the
    // trace of this call does not disturb the count of one.
    EngineCleanup();
}

}  // namespace
}  // namespace qt
