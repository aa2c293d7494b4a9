/*
 * Checks how a scenario, text with one JSON object per line, is turned into the steps that drive
 * the component. Most tests hand a single line to ReadStep through one of two helpers: Read for
 * lines that must be accepted, giving back the filled Step, and ErrorOf for lines that must be
 * refused, giving back the message. Messages are matched by a fragment, so their wording may
 * change around it. The last test goes through ReadScenario, where line numbering and the total of
 * frames come in. The tests share no state, so they can run alone or in any order.
 */
#include <gtest/gtest.h>

#include "scenario/Scenario.h"

namespace {

using scenario::Op;
using scenario::Step;
using scenario::StepKind;

// The expectations here do not stop the caller: after a refused line the test goes on with
// whatever the step holds, so a first failure may be followed by others that merely result from
// it.
Step Read(const std::string& line, const std::string& strBaseDir = "") {
    Step step;
    bool bStep = false;
    std::string strError;
    // The line number 7 is arbitrary, but the open test expects to find it again in nLine, so the
    // two change together.
    EXPECT_TRUE(scenario::ReadStep(line, 7, strBaseDir, step, bStep, strError)) << line << ": " << strError;
    // Success and a step are separate answers: a blank or comment line also returns true, but with
    // bStep false.
    EXPECT_TRUE(bStep) << line;
    return step;
}

// If the line is wrongly accepted, the message comes back as the reader left it, so the caller's
// search for a fragment normally fails as well.
std::string ErrorOf(const std::string& line) {
    Step step;
    bool bStep = false;
    std::string strError;
    EXPECT_FALSE(scenario::ReadStep(line, 1, "", step, bStep, strError)) << line;
    return strError;
}

// An open written as a step of its own and one written as a call of OpenPort must both end up as
// StepKind::Open, so whatever runs the steps has one form to handle. Port -1 and a frame rate of 0
// pass through unchanged.
TEST(ScenarioTest, OpenTakesDefaultsAndTheOperationNameToo) {
    Step s = Read(R"({"step":"open","port":2})");
    EXPECT_EQ(s.kind, StepKind::Open);
    EXPECT_EQ(s.nLine, 7);
    EXPECT_EQ(s.nPort, 2);
    EXPECT_EQ(s.nWidth, 704);
    EXPECT_EQ(s.nHeight, 576);
    EXPECT_EQ(s.nFrameRate, 25);
    s = Read(R"({"step":"call","op":"OpenPort","port":-1,"width":320,"height":240,"fps":0,"user":9})");
    EXPECT_EQ(s.kind, StepKind::Open);
    EXPECT_EQ(s.nPort, -1);
    EXPECT_EQ(s.nWidth, 320);
    EXPECT_EQ(s.nFrameRate, 0);
    EXPECT_EQ(s.nUserParam, 9);
    EXPECT_EQ(Read(R"({"step":"call","op":"ClosePort","port":3})").kind, StepKind::Close);
}

TEST(ScenarioTest, RenderPlainAndTyped) {
    Step s = Read(R"({"step":"render","port":1,"frames":12})");
    EXPECT_EQ(s.nFrames, 12);
    EXPECT_FALSE(s.bTyped);
    // Asking for typed drawing without naming a type selects 16. Naming a type is enough by itself
    // to make the step typed, as the next line shows.
    s = Read(R"({"step":"render","port":1,"typed":true})");
    EXPECT_EQ(s.nFrames, 1);
    EXPECT_TRUE(s.bTyped);
    EXPECT_EQ(s.nDrawType, 16);
    s = Read(R"({"step":"render","port":1,"type":4})");
    EXPECT_TRUE(s.bTyped);
    EXPECT_EQ(s.nDrawType, 4);
}

TEST(ScenarioTest, ClientRecordsAreConvertedToTheInterfaceRecords) {
    // The two raw strings are joined by the compiler into one line of JSON, with no line break
    // between them. The text is given as UTF-8 and must arrive as wide characters.
    Step s = Read(R"({"step":"call","op":"SetTextOverlay","port":1,)"
                  R"("label":{"x":10,"y":20,"size":-1,"text":"人数 ok","color":"#FF8000","marker":true}})");
    EXPECT_EQ(s.op, Op::SetTextOverlay);
    EXPECT_EQ(s.stuLabel.nX, 10);
    EXPECT_EQ(s.stuLabel.nFontSize, -1);
    EXPECT_EQ(s.stuLabel.strText, W32_WIDE("\u4EBA\u6570 ok"));
    // The web order RRGGBB is turned round: of FF 80 00, red FF goes to bits 0 to 7, green 80 to
    // bits 8 to 15 and blue 00 to bits 16 to 23.
    EXPECT_EQ(s.stuLabel.clrText, 0x000080FFu);  // COLORREF: red in the low byte
    EXPECT_TRUE(s.stuLabel.bMarker);
    // The label gives no "show", so this is the default; a record is hidden only on request.
    EXPECT_TRUE(s.stuLabel.bShow);

    s = Read(R"({"step":"call","op":"SetLineOverlay","port":1,)"
             R"("lines":[{"color":255,"width":3,"order":2,"points":[[1,2],[3,4]],"text":"Gate"}]})");
    // Fatal, unlike the checks around it, because the lines below index the vector and would read
    // past an empty one.
    ASSERT_EQ(s.vecLines.size(), 1u);
    // A color given as a number is taken as the COLORREF itself, without the reordering a
    // "#RRGGBB" string gets, so 255 is pure red.
    EXPECT_EQ(s.vecLines[0].clrLine, 255u);
    EXPECT_EQ(s.vecLines[0].nLineWidth, 3);
    EXPECT_EQ(s.vecLines[0].nOrder, 2);
    ASSERT_EQ(s.vecLines[0].vecPoints.size(), 2u);
    EXPECT_EQ(s.vecLines[0].vecPoints[1].y, 4);
    EXPECT_EQ(s.vecLines[0].strText, W32_WIDE("Gate"));

    // An empty list of points is accepted, whereas leaving the member out of a line record is an
    // error (see BadLinesSayWhatIsWrong). The flag "ex" has no field of its own: it travels as the
    // integer 1 in vecInts.
    s = Read(R"({"step":"call","op":"SetPolylineOverlay","port":1,"ex":true,"polylines":[{"points":[]}]})");
    ASSERT_EQ(s.vecPolylines.size(), 1u);
    EXPECT_EQ(s.vecPolylines[0].nLineWidth, 1);
    EXPECT_EQ(s.vecInts, std::vector<long long>{1});

    s = Read(R"({"step":"call","op":"UpdateImageOverlay","port":1,)"
             R"("images":[{"x":5,"y":6,"type":2,"alt":true,"order":-3,"show":false}]})");
    ASSERT_EQ(s.vecImages.size(), 1u);
    EXPECT_EQ(s.vecImages[0].nImageType, 2);
    EXPECT_TRUE(s.vecImages[0].bAltImage);
    EXPECT_EQ(s.vecImages[0].nOrder, -3);
    EXPECT_FALSE(s.vecImages[0].bShow);
}

// The base directory is put before relative paths only. An absolute path stays as it is, and an
// empty one stays empty instead of turning into the directory itself.
TEST(ScenarioTest, ImagePathsAreRelativeToTheScenario) {
    Step s =
        Read(R"({"step":"call","op":"SetImageOverlay","port":1,"paths":["icons/a.png","/abs/b.png",""]})",
             "samples");
#if defined(_WIN32)
    // Only the joint follows the platform; the slash already inside the given path is not
    // rewritten, hence the mixed separators.
    const char* const kJoined = "samples\\icons/a.png";  // joined with the platform's separator
#else
    const char* const kJoined = "samples/icons/a.png";
#endif
    EXPECT_EQ(s.vecPaths, (std::vector<std::string>{kJoined, "/abs/b.png", ""}));
}

// vecInts is positional, so the order of its values is a contract with the code that makes the
// call. The port is not among them, and booleans are stored as 0 or 1: id 4, color 2, default
// false, command 3 gives 4, 2, 0, 3.
TEST(ScenarioTest, IntegerArgumentsInTheOperationsOrder) {
    struct Case {
        const char* line;
        Op op;
        std::vector<long long> ints;
    };
    const Case cases[] = {
        {R"({"step":"call","op":"SetElementColor","port":1,"id":4,"color":2,"default":false,"command":3})",
         Op::SetElementColor,
         {4, 2, 0, 3}},
        {R"({"step":"call","op":"SetDisplayGroup","port":1,"kind":3,"enable":5})",
         Op::SetDisplayGroup,
         {3, 5}},
        {R"({"step":"call","op":"QueryObjectContext","port":1,"a":-1,"b":2})",
         Op::QueryObjectContext,
         {-1, 2}},
        {R"({"step":"call","op":"SetDefaultVideoSize","port":1,"width":704,"height":0})",
         Op::SetDefaultVideoSize,
         {704, 0}},
        {R"({"step":"call","op":"SetPosReceiptColor","port":1,"color":"#00FF00"})",
         Op::SetPosReceiptColor,
         {0x0000FF00}},
        {R"({"step":"call","op":"SetPosReceiptMode","mode":1})", Op::SetPosReceiptMode, {1}},
        {R"({"step":"call","op":"EnableNotify","port":1,"enable":true})", Op::EnableNotify, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Step s = Read(c.line);
        EXPECT_EQ(s.op, c.op);
        EXPECT_EQ(s.vecInts, c.ints);
    }
}

// The type of "expect" has to match what the operation returns: an integer for GetDataKind, true
// or false for GetNotifyState and GetPortContext, with booleans kept as 1 or 0 in nExpect.
TEST(ScenarioTest, ExpectFollowsWhatTheOperationAnswers) {
    EXPECT_EQ(Read(R"({"step":"call","op":"GetDataKind","port":1,"expect":7})").nExpect, 7);
    EXPECT_EQ(Read(R"({"step":"call","op":"GetNotifyState","port":1,"expect":true})").nExpect, 1);
    EXPECT_EQ(Read(R"({"step":"call","op":"GetPortContext","port":1,"expect":false})").nExpect, 0);
    EXPECT_NE(ErrorOf(R"({"step":"call","op":"EnableNotify","port":1,"enable":true,"expect":0})")
                  .find("answers nothing"),
              std::string::npos);
    // The integer 1 is refused even though true would be stored as the same 1.
    EXPECT_NE(ErrorOf(R"({"step":"call","op":"GetNotifyState","port":1,"expect":1})").find("true or false"),
              std::string::npos);
    // OpenPort and ClosePort become the open and close kinds of step, and these take no
    // expectation even when written as calls.
    for (const char* line : {R"({"step":"call","op":"OpenPort","port":1,"expect":-1})",
                             R"({"step":"call","op":"ClosePort","port":1,"expect":0})"})
        EXPECT_NE(ErrorOf(line).find("takes no \"expect\""), std::string::npos) << line;
}

TEST(ScenarioTest, RuleConfigurationWithAndWithoutCountByte) {
    Step s = Read(R"({"step":"call","op":"SetRuleConfig","port":1,"config":"{\"a\":1}"})");
    EXPECT_FALSE(s.bSkipFirstChar);
    // The text is 7 characters and a terminating zero follows it. The explicit length 8 is needed
    // because a std::string built from the literal alone would stop before that zero.
    EXPECT_EQ(std::string(s.vecBytes.begin(), s.vecBytes.end()), std::string("{\"a\":1}\0", 8));
    // With "prefix" true the reader counts the entries of VideoAnalyseRule, here 2, and puts that
    // count in byte 0, so the text starts at byte 1 and bSkipFirstChar says so.
    s = Read(R"({"step":"call","op":"SetRuleConfig","port":1,"prefix":true,)"
             R"("config":{"VideoAnalyseRule":[{"Name":"a"},{"Name":"b"}]}})");
    EXPECT_TRUE(s.bSkipFirstChar);
    ASSERT_GT(s.vecBytes.size(), 2u);
    EXPECT_EQ(s.vecBytes[0], 2);
    EXPECT_EQ(s.vecBytes[1], '{');  // written compactly after the count
    EXPECT_EQ(s.vecBytes.back(), 0);
    // A numeric prefix is written as given, without being compared with the rules: 200 stands
    // before a configuration that holds none.
    s = Read(R"({"step":"call","op":"SetRuleConfig","port":1,"prefix":200,"config":"[]"})");
    EXPECT_EQ(s.vecBytes[0], 200);
}

TEST(ScenarioTest, DataBlocksByKind) {
    // The JSON is written compactly with its UTF-8 characters kept, not escaped, and without the
    // terminating zero that a rule configuration gets.
    Step s = Read(R"({"step":"data","port":1,"kind":5,"json":{"Event":[{"Code":"人"}]}})");
    EXPECT_EQ(std::string(s.vecBytes.begin(), s.vecBytes.end()), "{\"Event\":[{\"Code\":\"人\"}]}");
    s = Read(R"({"step":"data","port":1,"kind":5,"text":"not json"})");
    EXPECT_EQ(std::string(s.vecBytes.begin(), s.vecBytes.end()), "not json");
    s = Read(R"({"step":"data","port":1,"kind":16,"total":7,"counts":[3,4],"grid":[[1,2],[3,4]]})");
    EXPECT_EQ(s.vecBytes.size(), 24u);
    // Each object takes a full record of 232 bytes, even the empty one, so the block is 464 bytes
    // long.
    s = Read(R"({"step":"data","port":1,"kind":7,"param":9,"objects":[{"id":1,"box":[1,2,3,4]},{}]})");
    EXPECT_EQ(s.nKind, 7);
    EXPECT_EQ(s.nParam, 9);
    EXPECT_EQ(s.vecBytes.size(), 2 * 232u);
    s = Read(R"({"step":"data","port":1,"kind":3,"base64":"AAEC"})");
    EXPECT_EQ(s.vecBytes, (std::vector<uint8_t>{0, 1, 2}));
}

// Base64 of n zero bytes, with or without its padding.
std::string ZerosBase64(size_t n, bool bPad) {
    // Each full group of three bytes becomes four characters, and "A" stands for six zero bits.
    std::string text(n / 3 * 4, 'A');
    // One byte left over takes two characters and two "=", two bytes take three characters and one
    // "=". For n = 4 the padded text is "AAAAAA==".
    if (n % 3 != 0) text += std::string(n % 3 + 1, 'A') + (bPad ? std::string(3 - n % 3, '=') : "");
    return text;
}

// A block may be as large as 8 MiB, whatever its base64 length with or without padding; one byte
// more is refused for its size.
TEST(ScenarioTest, Base64BlocksUpToTheBlockLimit) {
    // Three sizes in a row cover every remainder modulo 3, and so every form of padding. At the
    // smallest the remainder is 0, so its padded and unpadded texts are the same.
    for (const size_t n :
         {scenario::kMaxBlockBytes - 2, scenario::kMaxBlockBytes - 1, scenario::kMaxBlockBytes})
        for (const bool bPad : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << (bPad ? " padded" : " unpadded"));
            const Step s =
                Read(R"({"step":"data","port":1,"kind":3,"base64":")" + ZerosBase64(n, bPad) + "\"}");
            EXPECT_EQ(s.vecBytes.size(), n);
        }
    // 8388609 is a multiple of 3, so its text is 11184812 characters long, exactly as long as the
    // padded text of the largest allowed block. A limit on the text's length alone could not tell
    // the two apart.
    const std::string strError = ErrorOf(R"({"step":"data","port":1,"kind":3,"base64":")" +
                                         ZerosBase64(scenario::kMaxBlockBytes + 1, true) + "\"}");
    EXPECT_NE(strError.find("larger than 8388608 bytes"), std::string::npos) << strError;
}

// Reads a little-endian number and extends its sign: the bytes 38 FF give 0xFF38, which as two
// bytes is -200. Only widths of 2 and 4 give correctly signed results. The use of at() makes a
// block that is too short throw instead of being read past its end.
int Le(const std::vector<uint8_t>& b, size_t at, int nBytes) {
    uint32_t v = 0;
    // The byte is widened to unsigned before the shift, since moving a byte of 0x80 or more up by
    // 24 would not fit a signed int.
    for (int i = 0; i < nBytes; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return nBytes == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

// Pins the byte layout of an object record. From offset 12 on come groups of four 16-bit numbers,
// 8 bytes each: "box" fills group 0 at 12 to 19, "at" the first two numbers of group 1 at 20 and
// 22.
TEST(ScenarioTest, ObjectFieldsLandWhereTheEngineReadsThem) {
    const Step s = Read(R"({"step":"data","port":1,"kind":6,"objects":[)"
                        R"({"id":-5,"type":2,"flags":4,"gone":true,"box":[100,-200,300,400],"at":[7,8]},)"
                        R"({"groups":[null,null,[1,2,3,4]]}]})");
    ASSERT_EQ(s.vecBytes.size(), 2 * 232u);
    EXPECT_EQ(Le(s.vecBytes, 0, 4), -5);
    EXPECT_EQ(Le(s.vecBytes, 4, 2), 2);
    EXPECT_EQ(Le(s.vecBytes, 6, 2), 5);  // the flags given, with "gone" as bit 0
    EXPECT_EQ(Le(s.vecBytes, 12, 2), 100);
    EXPECT_EQ(Le(s.vecBytes, 14, 2), -200);
    EXPECT_EQ(Le(s.vecBytes, 18, 2), 400);
    EXPECT_EQ(Le(s.vecBytes, 20, 2), 7);
    EXPECT_EQ(Le(s.vecBytes, 22, 2), 8);
    EXPECT_EQ(Le(s.vecBytes, 24, 2), 0);
    // The null entries of "groups" skip their places and leave them zero. The third entry is group
    // 2, at 12 + 2 * 8 = 28, and its last number is at 34.
    EXPECT_EQ(Le(s.vecBytes, 232 + 12, 2), 0);
    EXPECT_EQ(Le(s.vecBytes, 232 + 28, 2), 1);
    EXPECT_EQ(Le(s.vecBytes, 232 + 34, 2), 4);
    // "box" and the first entry of "groups" name the same bytes, so giving both is refused rather
    // than letting one overwrite the other.
    EXPECT_NE(
        ErrorOf(R"({"step":"data","port":1,"kind":6,"objects":[{"box":[1,2,3,4],"groups":[[1,2,3,4]]}]})")
            .find("second time"),
        std::string::npos);
    EXPECT_NE(
        ErrorOf(R"({"step":"data","port":1,"kind":6,"objects":[{"at":[1,2,3,4]}]})").find("a point [x, y]"),
        std::string::npos);
}

TEST(ScenarioTest, AlarmRecordsByFieldsOrBytes) {
    // An event comes either as fields, filling stuAlarm, or as one base64 block, filling vecBytes;
    // bAlarmBytes tells which of the two to use. Single objects within the fields may still be
    // given as bytes.
    Step s = Read(R"({"step":"call","op":"InputEventInfo","port":1,"type":311,"name":"Crowd","state":1,)"
                  R"("objects":[{},{"base64":"AQI="}]})");
    EXPECT_FALSE(s.bAlarmBytes);
    EXPECT_EQ(s.stuAlarm.nType, 311);
    EXPECT_EQ(s.stuAlarm.strName, "Crowd");
    ASSERT_EQ(s.stuAlarm.objects.size(), 2u);
    // "AQI=" decodes to the bytes 1 and 2, so index 1 of the second object is 2.
    EXPECT_EQ(s.stuAlarm.objects[1][1], 2);
    s = Read(R"({"step":"call","op":"InputEventInfo","port":1,"type":1,"base64":"AAAA"})");
    EXPECT_TRUE(s.bAlarmBytes);
    EXPECT_EQ(s.vecBytes.size(), 3u);
}

TEST(ScenarioTest, BlankAndCommentLinesGiveNoStep) {
    for (const char* line : {"", "   ", "\t\r", "# a comment", "  # indented"}) {
        Step step;
        // Starts as true so that the test notices a reader that leaves the flag untouched instead
        // of clearing it.
        bool bStep = true;
        std::string strError;
        EXPECT_TRUE(scenario::ReadStep(line, 1, "", step, bStep, strError)) << line;
        EXPECT_FALSE(bStep) << line;
    }
}

// Each row breaks one rule and expects a message that names the culprit, with the full path for
// nested members, such as "label.x" or "lines[0].points[0]". Port 4294967296 is 2 to the power 32,
// which would turn into 0 if it were narrowed before the range check. The last row, nothing but
// opening brackets, must come back as an ordinary error however deep the nesting goes.
TEST(ScenarioTest, BadLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message;  // a part of the error
    };
    const Case cases[] = {
        {R"({"step":"open","port":1)", "invalid JSON"},
        {R"({"step":"open","port":1} trailing)", "invalid JSON"},
        {R"({"step":"open","port":1,"port":2})", "invalid JSON"},
        {R"([1,2])", "must be a JSON object"},
        {R"({"port":1})", "missing \"step\""},
        {R"({"step":"opne","port":1})", "unknown step \"opne\""},
        {R"({"step":3})", "\"step\" must be a string"},
        {R"({"step":"call","op":"SetScalMode","port":1,"mode":1})", "unknown operation \"SetScalMode\""},
        {R"({"step":"call","op":"SetScaleMode","port":1})", "missing \"mode\""},
        {R"({"step":"call","op":"SetScaleMode","port":1,"mode":"1"})",
         "\"mode\" must be an integer, not a string"},
        {R"({"step":"call","op":"SetScaleMode","port":1,"mode":1.5})", "\"mode\" must be an integer"},
        {R"({"step":"call","op":"SetScaleMode","port":1,"mode":1,"colour":2})", "unknown member \"colour\""},
        {R"({"step":"call","op":"EnableTextOverlay","port":1,"enable":1})",
         "\"enable\" must be true or false"},
        {R"({"step":"call","op":"SetTextOverlay","port":1,"label":{"x":"1"}})",
         "\"label.x\" must be an integer"},
        {R"({"step":"call","op":"SetTextOverlay","port":1,"label":{"colour":1}})",
         "unknown member \"label.colour\""},
        {R"({"step":"call","op":"SetTextOverlay","port":1,"label":{"color":"red"}})",
         "\"label.color\" must be"},
        {R"({"step":"call","op":"SetLineOverlay","port":1,"lines":[{"points":[[1,2,3]]}]})",
         "\"lines[0].points[0]\" must be a point"},
        {R"({"step":"call","op":"SetLineOverlay","port":1,"lines":[{"text":"x"}]})",
         "missing \"lines[0].points\""},
        {R"({"step":"call","op":"SetScaleMode","port":4294967296,"mode":1})",
         "\"port\" must be -2147483648 to"},
        {R"({"step":"open","port":1,"width":5000})", "\"width\" must be 1 to 4096"},
        {R"({"step":"open","port":1,"height":0})", "\"height\" must be 1 to 4096"},
        {R"({"step":"render","port":1,"frames":100001})", "\"frames\" must be 1 to 10000"},
        {R"({"step":"render","port":1,"frames":0})", "\"frames\" must be 1 to 10000"},
        {R"({"step":"player","port":1})", "give \"fps\", \"frame\" or both"},
        {R"({"step":"data","port":1,"kind":5})", "give one of \"json\", \"text\", \"base64\""},
        {R"({"step":"data","port":1,"kind":5,"json":{},"text":"x"})", "give only one of"},
        {R"({"step":"data","port":1,"kind":6,"base64":"A"})", "not valid base64"},
        {R"({"step":"data","port":1,"kind":6,"objects":[{"box":[1,2,3]}]})", "must hold four coordinates"},
        {R"({"step":"data","port":1,"kind":6,"objects":[{"box":[1,2,3,40000]}]})", "must be -32768 to 32767"},
        {R"({"step":"data","port":1,"kind":16,"total":1,"counts":[1],"grid":[[1,2],[3]]})",
         "\"grid[1]\" holds 1"},
        {R"({"step":"data","port":1,"kind":16,"total":1,"counts":[1],"grid":[[256]]})", "must be 0 to 255"},
        {R"({"step":"data","port":1,"kind":16,"total":70000,"counts":[],"grid":[]})",
         "\"total\" must be 0 to 65535"},
        {R"({"step":"call","op":"InputEventInfo","port":1,"type":310,"state":1})", "carries no state"},
        {R"({"step":"call","op":"InputEventInfo","port":1,"type":302,"state":300})",
         "\"state\" must be 0 to 255"},
        {R"({"step":"call","op":"InputEventInfo","port":1,"type":302,"name":"x","base64":""})", "not both"},
        {R"({"step":"call","op":"SetRuleConfig","port":1,"config":5})", "\"config\" must be"},
        {R"({"step":"call","op":"SetRuleConfig","port":1,"config":"x","prefix":true})", "counts the rules"},
        {R"({"step":"call","op":"SetRuleConfig","port":1,"config":"x","prefix":256})",
         "\"prefix\" must be 0 to 255"},
        {R"({"step":"call","op":"SetInfoTextLabels","first":"a"})", "missing \"second\""},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "[[[[["
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "[[[[[",
         "invalid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string strError = ErrorOf(c.line);
        EXPECT_NE(strError.find(c.message), std::string::npos) << strError;
    }
}

TEST(ScenarioTest, ScenarioErrorsCarryTheirLineAndFramesAreCounted) {
    scenario::Scenario scenario;
    scenario::ReadError error;
    const std::string good =
        "# demo\n"
        "{\"step\":\"open\",\"port\":1}\n"
        "\n"
        "{\"step\":\"render\",\"port\":1,\"frames\":3}\r\n"
        "{\"step\":\"render\",\"port\":1,\"frames\":4}";
    ASSERT_TRUE(scenario::ReadScenario(good, "", scenario, error)) << error.strMessage;
    EXPECT_EQ(scenario.vecSteps.size(), 3u);
    EXPECT_EQ(scenario.vecSteps[1].nLine, 4);
    EXPECT_EQ(scenario.nFramesTotal, 7);

    // The port is missing on the third line, and the comment and the blank line before it are
    // counted.
    EXPECT_FALSE(scenario::ReadScenario("# one\n\n{\"step\":\"open\"}\n", "", scenario, error));
    EXPECT_EQ(error.nLine, 3);

    std::string many;
    // Every line is within the limit for one step, so only the sum can fail: ten lines reach
    // exactly 100000, which is allowed, and the eleventh goes beyond it and is the one reported.
    for (int i = 0; i < 11; ++i) many += "{\"step\":\"render\",\"port\":1,\"frames\":10000}\n";
    EXPECT_FALSE(scenario::ReadScenario(many, "", scenario, error));
    EXPECT_EQ(error.nLine, 11);
    EXPECT_NE(error.strMessage.find("more than 100000 frames"), std::string::npos);
}

}  // namespace
