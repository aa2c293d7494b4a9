// Crowd maps: region capture from crowd map rules, count records turned into labels for the
// engine, the client's notification, and the two text functions behind the labels.
#include <atomic>
#include <climits>
#include <thread>

#include "decode/CrowdMap.h"
#include "decode/DecodeFixture.h"
#include "support/NamedRows.h"

namespace decode_test {
namespace {

using VKM::Decode::FormatCountLabel;
using VKM::Decode::Utf8ToAnsi;

// Follows a crowd count from the data callback to the engine's labels and the client's
// notification. A kind-5 rule text fills the painter's region table with names and anchor points;
// a later kind-16 count record is matched against that table, drawn with one AddEngineText call
// and then reported to the client. The order matters: without a captured rule a record notifies
// but draws nothing. Tests read the results from the call recorder and from g_notifications.
// Expected label texts are GBK bytes, since names are converted from UTF-8 on the way.
const std::string kPeople = "\xC8\xCB\xCA\xFD";         // 人数
const std::string kTotal = "\xD7\xDC\xC8\xCB\xCA\xFD";  // 总人数
const std::string kApprox = "\xA1\xD6";                 // ≈

// Holds what one callback received. When a block goes through Feed, its buffer is freed before the
// test looks here, so pData may be compared as an address but not read.
struct Notification {
    int nGridDim1, nGridDim2;
    const void* pData;
    int nParam;
    void* pUser;
    size_t nTextsBefore;  // engine text calls made before the client heard of the map
};
// Global because the callback is a plain function; the fixture's SetUp empties it for each test
// and each renewed painter.
std::vector<Notification> g_notifications;

// Counts the AddEngineText calls at the moment of the notification, which is what makes the order
// of drawing and notifying testable.
void OnNotify(void* pInfo, int nParam, void* pUser) {
    const auto* info = static_cast<const VKM::CrowdMapInfo*>(pInfo);
    g_notifications.push_back({info->nGridDim1, info->nGridDim2, info->pData, nParam, pUser,
                               rec::CallsNamed("AddEngineText").size()});
}

// A count record: total, region counts, grid dimensions and dim1 × dim2 grid bytes.
std::vector<uint8_t> CountRecord(unsigned nTotal, std::vector<unsigned> counts, unsigned nDim1,
                                 unsigned nDim2) {
    // The size is 16 fixed bytes, two per region and one per grid cell: two regions and a 2 × 2
    // grid give 16 + 4 + 4 = 24. The cell product is formed in size_t. Bytes not written below
    // keep the 0x5A filler.
    std::vector<uint8_t> block(16 + 2 * counts.size() + size_t{nDim1} * nDim2, 0x5A);
    PutU16(block, 8, nTotal);
    PutU16(block, 10, static_cast<unsigned>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i) PutU16(block, 12 + 2 * i, counts[i]);
    // The dimensions follow the counts, so their offsets move with the number of regions: 12 and
    // 14 without regions, 16 and 18 with two.
    PutU16(block, 12 + 2 * counts.size(), nDim1);
    PutU16(block, 14 + 2 * counts.size(), nDim2);
    return block;
}

// The block with n spare bytes after it.
std::vector<uint8_t> Padded(std::vector<uint8_t> block, size_t n) {
    block.resize(block.size() + n, 0);
    return block;
}

// strRegions is pasted in as raw JSON, so cases can pass lists of the wrong shape. Another szClass
// makes a rule that the capture has to pass over.
std::string CrowdRule(const std::string& strRegions, const char* szClass = "CrowdDistriMap") {
    return std::string(R"({"Class":")") + szClass + R"(","Config":{"PeopleStatRegions":)" + strRegions + "}}";
}
// Several rules go in as one string, joined by commas.
std::string RuleText(const std::string& strRules) {
    return R"({"VideoAnalyseRule":[)" + strRules + "]}";
}

// Region A has two points so that a test can tell which one is the anchor; it is the first,
// (800,1600).
const char kTwoRegions[] =
    R"([{"Name":"A","Region":[[800,1600],[10,10]]},{"Name":"B","Region":[[4000,400]]}])";

class CrowdMapTest : public DecodeTest {
protected:
    // The base call opens the painter and must come before the callback is set on it. RenewPainter
    // calls this override too, so a renewed painter has the same callback and an empty
    // notification list.
    void SetUp() override {
        DecodeTest::SetUp();
        g_notifications.clear();
        m_paint.SetNotifyCallback(&OnNotify, 66, &m_nUser);
        m_paint.EnableNotify(true);
    }
    // Hands a rule text over at scale mode 0, as the capture needs.
    void Capture(const std::string& strText) {
        // The rule text itself reaches the engine, so the recorder is cleared to leave only what
        // the next count record causes.
        FeedText(strText);
        rec::Reset();
    }
    // Returns the labels of the one AddEngineText call a record may cause, or none if there was no
    // call. The call's single argument has to equal the number of texts passed with it.
    std::vector<rec::TextCopy> Labels() {
        const std::vector<rec::Call> calls = rec::CallsNamed("AddEngineText");
        EXPECT_LE(calls.size(), 1u);
        if (calls.empty()) return {};
        EXPECT_EQ(calls[0].port, kPort);
        EXPECT_EQ(calls[0].args, (std::vector<long long>{static_cast<long long>(calls[0].texts.size())}));
        return calls[0].texts;
    }

    int m_nUser = 0;
};

TEST_F(CrowdMapTest, CountRecordLabelsEachRegionAtItsAnchorAndTheTotalInTheCorner) {
    Capture(RuleText(CrowdRule(kTwoRegions)));
    std::vector<uint8_t> block = CountRecord(7, {3, 4}, 2, 2);
    ASSERT_EQ(block.size(), 24u);
    // Calls the callback directly instead of through Feed, which would copy the block and make the
    // pointer comparison below impossible.
    VKM::Callbacks::DataCallback(block.data(), 16, 24, 0, nullptr, Binding());

    const std::vector<rec::TextCopy> labels = Labels();
    ASSERT_EQ(labels.size(), 3u);
    // A label sits at an eighth of its anchor plus (5, 25): region A gives 800 / 8 + 5 = 105 and
    // 1600 / 8 + 25 = 225, region B 4000 / 8 + 5 = 505 and 400 / 8 + 25 = 75. The total comes
    // last, at a fixed (10, 10).
    const struct {
        std::string text;
        int x, y;
    } expected[] = {{"A" + kPeople + kApprox + "3", 105, 225},
                    {"B" + kPeople + kApprox + "4", 505, 75},
                    {kTotal + kApprox + "7", 10, 10}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i].text, expected[i].text);
        EXPECT_EQ(labels[i].x, expected[i].x);
        EXPECT_EQ(labels[i].y, expected[i].y);
        EXPECT_EQ(labels[i].size, 36);
        EXPECT_EQ(std::vector<int>({labels[i].red, labels[i].green, labels[i].blue, labels[i].reserved}),
                  std::vector<int>({255, 0, 0, 0}));
    }

    ASSERT_EQ(g_notifications.size(), 1u);
    const Notification& n = g_notifications[0];
    EXPECT_EQ(n.nGridDim1, 2);
    EXPECT_EQ(n.nGridDim2, 2);
    EXPECT_EQ(n.pData, block.data()) << "the start of the block, not its grid";
    EXPECT_EQ(n.nParam, 66);
    EXPECT_EQ(n.pUser, &m_nUser);
    EXPECT_EQ(n.nTextsBefore, 1u) << "the labels go to the engine before the client is told";
    EXPECT_TRUE(m_paint.GetNotifyState());
}

TEST_F(CrowdMapTest, LabelsTakeTheReceiptColourAndAnchorsDivideTowardZero) {
    m_paint.Settings().m_clrPosReceipt = 0x00C0B0A0;
    Capture(RuleText(CrowdRule(R"([{"Name":"C","Region":[[-20,7]]},{"Name":"D","Region":[[-7,-9]]}])")));
    const std::vector<uint8_t> block =
        Padded(CountRecord(0, {1, 2}, 0, 0), 1);  // the length must exceed 2N + 16
    Feed(block.data(), block.size(), 16);
    const std::vector<rec::TextCopy> labels = Labels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(std::vector<int>({labels[0].x, labels[0].y, labels[1].x, labels[1].y}),
              std::vector<int>({3, 25, 5, 24}));
    EXPECT_EQ(std::vector<int>({labels[2].red, labels[2].green, labels[2].blue}),
              std::vector<int>({0xA0, 0xB0, 0xC0}));
}

struct LengthCase {
    const char* what;
    std::vector<uint8_t> block;
    int nLen;  // the block is handed over in exactly max(nLen, 0) bytes
    bool bAccepted;
};

class CrowdMapLengths : public CrowdMapTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CrowdMapLengths, RecordsTooShortForTheirRegionsOrGridAreIgnored) {
    const LengthCase& c = GetParam();
    Capture(RuleText(CrowdRule(kTwoRegions)));
    const size_t nSize = c.nLen > 0 ? static_cast<size_t>(c.nLen) : 0;
    ASSERT_LE(nSize, c.block.size());
    FeedLen(c.block.data(), nSize, 16, c.nLen);
    EXPECT_EQ(m_paint.GetNotifyState(), c.bAccepted);
    EXPECT_EQ(g_notifications.size(), c.bAccepted ? 1u : 0u);
    // Only a record of the table's two regions is labelled.
    const bool bLabelled = c.bAccepted && c.block[10] == 2 && c.block[11] == 0;
    EXPECT_EQ(Labels().size(), bLabelled ? 3u : 0u);
}

// The record with one 16-bit field replaced.
std::vector<uint8_t> With(std::vector<uint8_t> block, size_t nAt, unsigned nValue) {
    PutU16(block, nAt, nValue);
    return block;
}

INSTANTIATE_TEST_SUITE_P(
    Records, CrowdMapLengths,
    ::testing::ValuesIn(std::vector<LengthCase>{
        {"the example", CountRecord(7, {3, 4}, 2, 2), 24, true},
        {"one grid byte missing", CountRecord(7, {3, 4}, 2, 2), 23, false},
        {"no regions, an empty grid, 17 bytes", Padded(CountRecord(5, {}, 0, 0), 1), 17, true},
        {"16 bytes are never enough", CountRecord(5, {}, 0, 0), 16, false},
        {"grid dimensions at the very end", CountRecord(7, {3, 4}, 0, 0), 20, false},
        {"grid dimensions and a one-cell grid", CountRecord(7, {3, 4}, 1, 1), 21, true},
        {"a region count far beyond the block",
         With(CountRecord(0, std::vector<unsigned>(200, 1), 0, 0), 10, 65535), 100, false},
        // 65535 x 65535 cells: a product formed in 32 bits would wrap below the length.
        {"a grid product beyond the int range", With(With(CountRecord(0, {}, 1, 1), 12, 65535), 14, 65535),
         17, false},
        {"a zero length", CountRecord(7, {3, 4}, 2, 2), 0, false},
        {"a negative length", CountRecord(7, {3, 4}, 2, 2), -24, false},
        {"a header cut short", CountRecord(7, {3, 4}, 2, 2), 11, false},
    }),
    RowName<LengthCase>);

struct MismatchCase {
    const char* what;
    std::string strRules;  // captured first, at scale mode 0; empty for none
    std::vector<unsigned> counts;
};

class CrowdMapMismatch : public CrowdMapTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(CrowdMapMismatch, ARecordThatDoesNotMatchTheTableNotifiesWithoutLabels) {
    const MismatchCase& c = GetParam();
    if (!c.strRules.empty()) Capture(RuleText(c.strRules));
    std::vector<uint8_t> block = CountRecord(9, c.counts, 1, 1);
    Feed(block.data(), block.size(), 16);
    EXPECT_TRUE(Labels().empty());
    ASSERT_EQ(g_notifications.size(), 1u);
    EXPECT_EQ(g_notifications[0].nGridDim1, 1);
    EXPECT_EQ(g_notifications[0].nGridDim2, 1);
}

INSTANTIATE_TEST_SUITE_P(Tables, CrowdMapMismatch,
                         ::testing::ValuesIn(std::vector<MismatchCase>{
                             {"no crowd map rule seen", "", {3, 4}},
                             {"fewer regions in the record", CrowdRule(kTwoRegions), {3}},
                             {"more regions in the record", CrowdRule(kTwoRegions), {3, 4, 5}},
                             {"no regions at all", CrowdRule("[]"), {}},
                         }),
                         RowName<MismatchCase>);

struct NotifyCase {
    const char* what;
    bool bEnabled;
    bool bFunction;
    bool bUser;
};

class CrowdMapNotify : public CrowdMapTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(CrowdMapNotify, FiresOnlyWhenEnabledWithAFunctionAndAUser) {
    const NotifyCase& c = GetParam();
    m_paint.EnableNotify(c.bEnabled);
    m_paint.SetNotifyCallback(c.bFunction ? &OnNotify : nullptr, 5, c.bUser ? &m_nUser : nullptr);
    const std::vector<uint8_t> block = Padded(CountRecord(1, {}, 0, 0), 1);
    Feed(block.data(), block.size(), 16);
    EXPECT_TRUE(m_paint.GetNotifyState()) << "the state is set for every accepted record";
    EXPECT_EQ(g_notifications.size(), c.bEnabled && c.bFunction && c.bUser ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, CrowdMapNotify,
                         ::testing::ValuesIn(std::vector<NotifyCase>{
                             {.what = "all set", .bEnabled = true, .bFunction = true, .bUser = true},
                             {.what = "switched off", .bEnabled = false, .bFunction = true, .bUser = true},
                             {.what = "no function", .bEnabled = true, .bFunction = false, .bUser = true},
                             {.what = "no user pointer", .bEnabled = true, .bFunction = true, .bUser = false},
                         }),
                         RowName<NotifyCase>);

struct Entry {
    std::string name;
    int x, y;
};

struct CaptureCase {
    const char* what;
    std::string strText;
    std::vector<Entry> expected;
};

class CrowdMapCapture : public CrowdMapTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CrowdMapCapture, KeepsTheRegionsOfTheLastCrowdMapRule) {
    const CaptureCase& c = GetParam();
    FeedText(c.strText);
    // At scale mode 0 the rule text itself goes on as received.
    const std::vector<rec::Call> data = DataCalls();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, "InputData");
    EXPECT_EQ(data[0].text, c.strText);
    const VKM::StatRegionTable& t = m_paint.StatRegions();
    ASSERT_EQ(t.nCount, static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(t.strName[i], c.expected[i].name);
        EXPECT_EQ(t.ptAnchor[i].x, c.expected[i].x);
        EXPECT_EQ(t.ptAnchor[i].y, c.expected[i].y);
    }
}

// Ten regions R0 to R9 anchored at (8000 + r, 8).
std::string TenRegions() {
    std::string strTen = "[";
    for (int r = 0; r < 10; ++r)
        strTen += (r ? "," : "") + std::string(R"({"Name":"R)") + std::to_string(r) + R"(","Region":[[)" +
                  std::to_string(8000 + r) + ",8]]}";
    return strTen + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CrowdMapCapture,
    ::testing::ValuesIn(std::vector<CaptureCase>{
        {"ten regions keep the first eight, unscaled",
         RuleText(CrowdRule(TenRegions())),
         {{"R0", 8000, 8},
          {"R1", 8001, 8},
          {"R2", 8002, 8},
          {"R3", 8003, 8},
          {"R4", 8004, 8},
          {"R5", 8005, 8},
          {"R6", 8006, 8},
          {"R7", 8007, 8}}},
        {"a third region without Region keeps two",
         RuleText(CrowdRule(R"([{"Name":"A","Region":[[1,2]]},{"Name":"B","Region":[[3,4]]},{"Name":"C"},)"
                            R"({"Name":"D","Region":[[5,6]]}])")),
         {{"A", 1, 2}, {"B", 3, 4}}},
        {"the second of two crowd map rules",
         RuleText(CrowdRule(kTwoRegions) + "," + CrowdRule(R"([{"Name":"X","Region":[[9,9]]}])")),
         {{"X", 9, 9}}},
        {"other classes are passed over",
         RuleText(CrowdRule(R"([{"Name":"X","Region":[[9,9]]}])") + "," +
                  CrowdRule(R"([{"Name":"Y","Region":[[1,1]]}])", "NumberStat")),
         {{"X", 9, 9}}},
        {"an empty region list empties the table", RuleText(CrowdRule("[]")), {}},
        {"a Name that is no string is empty, a bad first point anchors at the origin",
         RuleText(CrowdRule(R"([{"Name":["A"],"Region":[[1,2]]},{"Name":"B","Region":[["x","y"]]},)"
                            R"({"Name":"C","Region":[]},{"Name":"D","Region":[[1e12,5]]}])")),
         {{"", 1, 2}, {"B", 0, 0}, {"C", 0, 0}, {"D", 0, 0}}},
        {"a Region that is no array ends the walk",
         RuleText(CrowdRule(R"([{"Name":"A","Region":[[1,2]]},{"Name":"B","Region":{"x":1}}])")),
         {{"A", 1, 2}}},
    }),
    RowName<CaptureCase>);

struct NoRuleCase {
    const char* what;
    std::string strText;
};

class CrowdMapNoRule : public CrowdMapTest, public ::testing::WithParamInterface<NoRuleCase> {};

TEST_P(CrowdMapNoRule, CaptureLeavesTheTableAlone) {
    Capture(RuleText(CrowdRule(kTwoRegions)));
    FeedText(GetParam().strText);
    EXPECT_EQ(m_paint.StatRegions().nCount, 2);
    EXPECT_EQ(m_paint.StatRegions().strName[1], "B");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CrowdMapNoRule,
    ::testing::ValuesIn(std::vector<NoRuleCase>{
        {"another class",
         R"({"VideoAnalyseRule":[{"Class":"NumberStat","Config":{"PeopleStatRegions":[{"Region":[[1,1]]}]}}]})"},
        {"a class that is no string",
         R"({"VideoAnalyseRule":[{"Class":["CrowdDistriMap"],"Config":{"PeopleStatRegions":[{"Region":[[1,1]]}]}}]})"},
        {"a Config that is no object",
         R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":[{"PeopleStatRegions":[]}]}]})"},
        {"regions that are no array",
         R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":{"Region":[[1,1]]}}}]})"},
        {"no Config, and rules that are no object",
         R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap"},null,7]})"},
        {"a rule list that is no array",
         R"({"VideoAnalyseRule":{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[]}}})"},
        {"no rule list", R"([{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[]}}])"},
    }),
    RowName<NoRuleCase>);

struct RegionNameCase {
    const char* what;
    std::string strName;   // UTF-8, as in the rule text
    std::string strLabel;  // the label's text before 人数
};

class CrowdMapRegionNames : public CrowdMapTest, public ::testing::WithParamInterface<RegionNameCase> {};

TEST_P(CrowdMapRegionNames, AreConvertedToTheAnsiCodePage) {
    const RegionNameCase& c = GetParam();
    m_paint.StatRegions().strName[0] = c.strName;
    m_paint.StatRegions().nCount = 1;
    const std::vector<uint8_t> block = Padded(CountRecord(12, {12}, 0, 0), 1);
    Feed(block.data(), block.size(), 16);
    const std::vector<rec::TextCopy> labels = Labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, c.strLabel + kPeople + kApprox + "12");
}

INSTANTIATE_TEST_SUITE_P(Names, CrowdMapRegionNames,
                         ::testing::ValuesIn(std::vector<RegionNameCase>{
                             {"Chinese", "\xE5\x85\xA5\xE5\x8F\xA3", "\xC8\xEB\xBF\xDA"},  // 入口
                             {"ASCII", "Gate 3", "Gate 3"},
                             {"invalid UTF-8", "\xFF\xFE", ""},
                             {"a cut sequence", "A\xE5\x85", ""},
                             {"empty", "", ""},
                         }),
                         RowName<RegionNameCase>);

struct CountLabelCase {
    const char* what;
    const char* szLabel;
    int nValue;
    bool bConvert;
    std::string expected;
};

class CountLabels : public ::testing::TestWithParam<CountLabelCase> {};

TEST_P(CountLabels, FormatTheNameAndTheCount) {
    const CountLabelCase& c = GetParam();
    EXPECT_EQ(FormatCountLabel(c.szLabel, c.nValue, c.bConvert), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Labels, CountLabels,
                         ::testing::ValuesIn(std::vector<CountLabelCase>{
                             {"a name", "A", 3, true, "A" + kPeople + kApprox + "3"},
                             {"a GBK name unconverted", "\xD7\xDC\xC8\xCB\xCA\xFD", 7, false,
                              kTotal + kApprox + "7"},
                             {"an empty name", "", 0, true, kPeople + kApprox + "0"},
                             {"no name", nullptr, 65535, true, kPeople + kApprox + "65535"},
                             {"no name unconverted", nullptr, -1, false, kApprox + "-1"},
                             {"the smallest count", "x", INT_MIN, false, "x" + kApprox + "-2147483648"},
                         }),
                         RowName<CountLabelCase>);

// 600 times 中 in UTF-8, and the 511 of them in GBK that fit a label.
std::string ChineseName() {
    std::string str;
    for (int i = 0; i < 600; ++i) str += "\xE4\xB8\xAD";
    return str;
}
std::string Gbk511() {
    std::string str;
    for (int i = 0; i < 511; ++i) str += "\xD6\xD0";
    return str;
}

struct LongNameCase {
    const char* what;
    std::string strName;
    std::string strKept;  // what of the name the label keeps
};

class CountLabelLongNames : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(CountLabelLongNames, AreShortenedOnACharacterBoundary) {
    const LongNameCase& c = GetParam();
    EXPECT_EQ(FormatCountLabel(c.strName.c_str(), 4, true), c.strKept + kPeople + kApprox + "4");
}

INSTANTIATE_TEST_SUITE_P(Names, CountLabelLongNames,
                         ::testing::ValuesIn(std::vector<LongNameCase>{
                             {"ASCII", std::string(2000, 'a'), std::string(1023, 'a')},
                             {"two-byte characters stop short of the last byte", ChineseName(), Gbk511()},
                             {"a one-byte lead fills every byte", "a" + ChineseName(), "a" + Gbk511()},
                             {"a name that just fits", std::string(1023, 'b'), std::string(1023, 'b')},
                         }),
                         RowName<LongNameCase>);

TEST(Utf8ToAnsi, WritesWithinTheBufferAndLeavesItsTerminator) {
    char guard[1100];
    memset(guard, 0, 1024);
    memset(guard + 1024, 'G', sizeof(guard) - 1024);
    const std::string strLong(1500, 'z');
    EXPECT_EQ(Utf8ToAnsi(guard, 1024, strLong.data(), static_cast<int>(strLong.size())), 0);
    EXPECT_EQ(std::string(guard), std::string(1023, 'z'));
    EXPECT_EQ(std::string(guard + 1024, sizeof(guard) - 1024), std::string(sizeof(guard) - 1024, 'G'));

    char buf[4] = {};
    EXPECT_EQ(Utf8ToAnsi(nullptr, 4, "a", 1), -1);
    EXPECT_EQ(Utf8ToAnsi(buf, 4, nullptr, 1), -1);
    EXPECT_EQ(Utf8ToAnsi(buf, 4, "a", -1), 0);
    EXPECT_EQ(buf[0], 0);
}

struct AnsiCase {
    const char* what;
    std::string strSrc;
    int nDstSize;
    std::string expected;  // the buffer's text afterwards; it starts as "~~~~~~~"
};

class Utf8ToAnsiSizes : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(Utf8ToAnsiSizes, WriteWholeCharactersWithinTheBuffer) {
    const AnsiCase& c = GetParam();
    char buf[8] = "~~~~~~~";
    EXPECT_EQ(Utf8ToAnsi(buf, c.nDstSize, c.strSrc.data(), static_cast<int>(c.strSrc.size())), 0);
    EXPECT_EQ(std::string(buf, 7), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiSizes,
    ::testing::ValuesIn(std::vector<AnsiCase>{
        {"a character that does not fit is left out", "\xE4\xB8\xAD\xE4\xB8\xAD", 4, "\xD6\xD0~~~~~"},
        {"room for one byte only", "ab", 2, "a~~~~~~"},
        {"a size of one writes nothing", "ab", 1, "~~~~~~~"},
        {"a size of zero writes nothing", "ab", 0, "~~~~~~~"},
        {"a negative size writes nothing", "ab", -5, "~~~~~~~"},
        {"invalid UTF-8 writes nothing", "a\xC0\xAF", 8, "~~~~~~~"},
        {"an empty source writes nothing", "", 8, "~~~~~~~"},
        {"the source length bounds the read", std::string("abc\0def", 7), 8, std::string("abc\0def", 7)},
    }),
    RowName<AnsiCase>);

// Every notification the callback sends pairs a function with its own parameter and user, even
// while the client changes all three on another thread.
int g_nUserA = 0, g_nUserB = 0;
std::atomic<int> g_nMismatched{0}, g_nNotified{0};
// Each callback accepts only its own pair, 1 with g_nUserA here and 2 with g_nUserB below, so a
// target put together from two settings counts as a mismatch. The counters are atomic because they
// are shared by free functions and read by the test.
void NotifyA(void*, int nParam, void* pUser) {
    g_nNotified++;
    if (nParam != 1 || pUser != &g_nUserA) g_nMismatched++;
}
void NotifyB(void*, int nParam, void* pUser) {
    g_nNotified++;
    if (nParam != 2 || pUser != &g_nUserB) g_nMismatched++;
}

TEST_F(CrowdMapTest, ANotificationNeverMixesTwoCallbacksSetOnAnotherThread) {
    g_nMismatched = 0;
    g_nNotified = 0;
    // Set before the thread starts, so the first record already finds a complete target and the
    // count at the end can be exact.
    m_paint.SetNotifyCallback(&NotifyA, 1, &g_nUserA);
    std::atomic<bool> bDone{false};
    std::thread client([&] {
        for (int i = 0; !bDone.load(); ++i) {
            if (i % 2)
                m_paint.SetNotifyCallback(&NotifyA, 1, &g_nUserA);
            else
                m_paint.SetNotifyCallback(&NotifyB, 2, &g_nUserB);
        }
    });
    // No regions and one grid cell make 17 bytes, the shortest length that is accepted.
    std::vector<uint8_t> block = CountRecord(9, {}, 1, 1);
    for (int i = 0; i < 20000; ++i) {
        Feed(block.data(), block.size(), 16);
        // Each accepted block records two hold-time calls, so the recorder is emptied now and then
        // to keep it from growing over 20000 rounds.
        if (i % 256 == 0) rec::Reset();
    }
    bDone = true;
    client.join();
    // Exactly one notification per record also shows that no record met a half-set target and was
    // passed over.
    EXPECT_EQ(g_nNotified.load(), 20000);
    EXPECT_EQ(g_nMismatched.load(), 0);
}

}  // namespace
}  // namespace decode_test
