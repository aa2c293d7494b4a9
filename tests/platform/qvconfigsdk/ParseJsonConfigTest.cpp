#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvconfigsdk/qvconfigsdk.h"
#include "qvconfigsdk/rules.h"
#include "support/NamedRows.h"

namespace {

// Neither zero nor a plausible field value, so bytes that were cleared differ from bytes that were
// never written.
constexpr uint8_t kFill = 0xAB;

// A parse buffer with room for a number of rules (plus a guard tail), pre-filled so that every
// byte the SDK writes, or fails to write, shows.
struct Parse {
    // nOffset shifts the records to an unaligned address. The size given to the SDK covers the
    // rules only, so the 4096 guard bytes behind them catch an overrun without leaving the
    // allocation. The count of -7 and the reserved 0x5A5A are marks that show whether the call
    // wrote those fields. cfg.pBuffer points into storage, so a Parse is passed by reference: a
    // copy would still point at the first one's bytes.
    explicit Parse(int nRules, size_t nOffset = 0)
        : storage(nOffset + static_cast<size_t>(nRules) * kQvcRuleRecordSize + 4096, kFill), offset(nOffset) {
        cfg.nRuleCount = -7;
        cfg.pBuffer = storage.data() + offset;
        cfg.nBufferSize = nRules * kQvcRuleRecordSize;
        cfg.nReserved = 0x5A5A;
    }
    // The error is reset first, so a QVC_OK seen afterwards was written by this call.
    int Run(const char* text, const char* command = "VideoAnalyseRule") {
        error = -1;
        return ParseJsonConfig(command, text, &cfg, sizeof(cfg), &error);
    }
    // Rules are copied out: the buffer need not be aligned.
    QvcRuleHeader Header(int i) const {
        QvcRuleHeader h;
        memcpy(&h, Rule(i), sizeof(h));
        return h;
    }
    // The detail follows its header directly within the same record, hence the fixed step of
    // kQvcRuleHeaderSize.
    std::unique_ptr<QvcRuleDetail> Detail(int i) const {
        auto d = std::make_unique<QvcRuleDetail>();
        memcpy(d.get(), Rule(i) + kQvcRuleHeaderSize, sizeof(*d));
        return d;
    }
    // Records lie back to back, kQvcRuleRecordSize apart. The index is not checked against
    // nRuleCount; a slot beyond it still holds the fill.
    const uint8_t* Rule(int i) const {
        return storage.data() + offset + static_cast<size_t>(i) * kQvcRuleRecordSize;
    }
    // from counts from the start of the SDK's buffer, not of storage, and the check runs to the
    // end of the guard bytes. Untouched(0) therefore means that nothing was written at all.
    bool Untouched(size_t from) const {
        for (size_t i = offset + from; i < storage.size(); ++i)
            if (storage[i] != kFill) return false;
        return true;
    }

    std::vector<uint8_t> storage;
    size_t offset;
    QvcRuleConfig cfg{};
    int error = -1;
};

// Takes nCount at its word, so it must not exceed kQvcMaxPoints.
std::vector<std::pair<int, int>> Points(const QvcPointList& l) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < l.nCount; ++i) out.emplace_back(l.stuPoints[i].nX, l.stuPoints[i].nY);
    return out;
}

using P = std::vector<std::pair<int, int>>;

// The two rules use different members: the first has only a line and a direction, the second only
// regions. Each thus also shows that a list missing from the text comes out with a count of 0.
const char kRules[] = R"({"VideoAnalyseRule": [
  {"Name": "Gate", "Class": "CrossLineDetection", "Enable": true,
   "Config": {"DetectLine": [[100, 200], [300, 400]], "Direction": [[1, 2], [3, 4]]}},
  {"Name": "Hall", "Class": "NumberStat", "Enable": false,
   "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]],
              "PeopleStatRegions": [{"Name": "Door", "Region": [[10, 20], [30, 40]]},
                                    {"Name": "Desk", "Region": [[5, 6]]}]}}
]})";

// Shared by the tests that feed kRules in different forms or into different buffers; the result
// has to be the same each time.
void ExpectTwoRules(const Parse& p) {
    EXPECT_EQ(p.cfg.nRuleCount, 2);
    EXPECT_EQ(p.cfg.nReserved, 0x5A5A) << "only offset 0 of the record is the SDK's";

    QvcRuleHeader h0 = p.Header(0), h1 = p.Header(1);
    EXPECT_STREQ(h0.szName, "Gate");
    EXPECT_STREQ(h0.szClass, "CrossLineDetection");
    EXPECT_EQ(h0.bEnable, 1);
    EXPECT_EQ(h0.nDetailSize, kQvcRuleDetailSize);
    // pDetail points into the caller's own buffer, right behind the header, so it is valid only as
    // long as that buffer stays in place.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h0.pDetail), p.Rule(0) + kQvcRuleHeaderSize);
    EXPECT_STREQ(h1.szName, "Hall");
    EXPECT_STREQ(h1.szClass, "NumberStat");
    EXPECT_EQ(h1.bEnable, 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h1.pDetail), p.Rule(1) + kQvcRuleHeaderSize);

    auto d0 = p.Detail(0), d1 = p.Detail(1);
    EXPECT_EQ(Points(d0->stuDetectLine), (P{{100, 200}, {300, 400}}));
    EXPECT_EQ(Points(d0->stuDirection), (P{{1, 2}, {3, 4}}));
    EXPECT_EQ(d0->stuDetectRegion.nCount, 0);
    EXPECT_EQ(d0->nStatRegionCount, 0);
    EXPECT_EQ(Points(d1->stuDetectRegion), (P{{0, 0}, {8191, 0}, {8191, 8191}}));
    EXPECT_EQ(d1->stuDetectLine.nCount, 0);
    // Stops here on a wrong count, since the lines below index the regions.
    ASSERT_EQ(d1->nStatRegionCount, 2);
    EXPECT_STREQ(d1->stuStatRegions[0].szName, "Door");
    EXPECT_EQ(Points(d1->stuStatRegions[0].stuRegion), (P{{10, 20}, {30, 40}}));
    EXPECT_STREQ(d1->stuStatRegions[1].szName, "Desk");
    EXPECT_EQ(Points(d1->stuStatRegions[1].stuRegion), (P{{5, 6}}));
}

TEST(ParseJsonConfig, TwoRulesFillTwoRecordsWithTheirPoints) {
    Parse p(3);
    ASSERT_EQ(p.Run(kRules), 0);
    EXPECT_EQ(p.error, QVC_OK);
    ExpectTwoRules(p);
    EXPECT_TRUE(p.Untouched(2 * static_cast<size_t>(kQvcRuleRecordSize)))
        << "the third slot is not the SDK's";
}

TEST(ParseJsonConfig, BareArrayIsARuleTextToo) {
    std::string text = kRules;
    // Cuts from the first '[' to the last ']', both included, which leaves exactly the array of
    // rules without the object around it.
    text = text.substr(text.find('['), text.rfind(']') - text.find('[') + 1);
    Parse p(2);
    ASSERT_EQ(p.Run(text.c_str()), 0);
    ExpectTwoRules(p);
}

TEST(ParseJsonConfig, RecordsAreWrittenWholeIntoADirtyUnalignedBuffer) {
    // An offset of 3 puts every record at an odd distance from the start of the allocation.
    Parse p(2, 3);
    ASSERT_EQ(p.Run(kRules), 0);
    ExpectTwoRules(p);
    // Every byte of a written rule that no field names is zero, whatever the buffer held.
    auto d = p.Detail(0);
    for (uint8_t b : d->reserved) ASSERT_EQ(b, 0);
    // Starts behind the two points in use: the unused rest of the list must be zero and not the
    // 0xAB that was there before.
    for (int i = d->stuDetectLine.nCount; i < kQvcMaxPoints; ++i) {
        ASSERT_EQ(d->stuDetectLine.stuPoints[i].nX, 0);
        ASSERT_EQ(d->stuDetectLine.stuPoints[i].nY, 0);
    }
    QvcRuleHeader h = p.Header(0);
    for (uint8_t b : h.reserved) ASSERT_EQ(b, 0);
    EXPECT_EQ(h.szName[sizeof(h.szName) - 1], 0);
}

struct ParseJsonConfigFitRow {
    const char* what;
    int nBufferSize;
    int nExpected;
};

class ParseJsonConfigFit : public ::testing::TestWithParam<ParseJsonConfigFitRow> {};

TEST_P(ParseJsonConfigFit, RulesThatDoNotFitAreLeftOut) {
    const ParseJsonConfigFitRow& c = GetParam();
    Parse p(2);
    p.cfg.nBufferSize = c.nBufferSize;
    ASSERT_EQ(p.Run(kRules), 0);
    EXPECT_EQ(p.error, QVC_OK);
    EXPECT_EQ(p.cfg.nRuleCount, c.nExpected);
    if (c.nExpected == 1) {
        EXPECT_STREQ(p.Header(0).szName, "Gate");
    }
    EXPECT_TRUE(p.Untouched(static_cast<size_t>(c.nExpected) * kQvcRuleRecordSize));
}

INSTANTIATE_TEST_SUITE_P(Buffers, ParseJsonConfigFit,
                         ::testing::ValuesIn(std::vector<ParseJsonConfigFitRow>{
                             {"room for one", kQvcRuleRecordSize, 1},
                             {"room for one and a half", kQvcRuleRecordSize + kQvcRuleRecordSize / 2, 1},
                             {"less than one", kQvcRuleRecordSize - 1, 0},
                             {"none", 0, 0},
                             {"negative size", -5, 0},
                         }),
                         RowName<ParseJsonConfigFitRow>);

const std::string kDeep(100000, '[');
const std::string kDeepRules = "[{\"Config\":" + std::string(70, '[') + std::string(70, ']') + "}]";

struct ErrorRow {
    const char* what;
    const char* command;
    const char* text;
    int nOutSize;
    int nCode;
};

class ParseJsonConfigErrors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ParseJsonConfigErrors, AreReportedAndWriteNothing) {
    const ErrorRow& c = GetParam();
    Parse p(1);
    p.error = -1;
    EXPECT_EQ(ParseJsonConfig(c.command, c.text, &p.cfg, c.nOutSize, &p.error), -1);
    EXPECT_EQ(p.error, c.nCode);
    EXPECT_EQ(p.cfg.nRuleCount, -7);
    EXPECT_TRUE(p.Untouched(0));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ParseJsonConfigErrors,
    ::testing::ValuesIn(std::vector<ErrorRow>{
        {"broken JSON", "VideoAnalyseRule", R"({"VideoAnalyseRule": [{"Name": "x",)", 24, QVC_ERR_PARSE},
        {"trailing text", "VideoAnalyseRule", "[] x", 24, QVC_ERR_PARSE},
        {"empty text", "VideoAnalyseRule", "", 24, QVC_ERR_PARSE},
        {"very deep nesting", "VideoAnalyseRule", kDeep.c_str(), 24, QVC_ERR_PARSE},
        {"nesting past the limit", "VideoAnalyseRule", kDeepRules.c_str(), 24, QVC_ERR_PARSE},
        {"object without rules", "VideoAnalyseRule", R"({"Other": []})", 24, QVC_ERR_FORMAT},
        {"rules not an array", "VideoAnalyseRule", R"({"VideoAnalyseRule": {"Name": "x"}})", 24,
         QVC_ERR_FORMAT},
        {"a number", "VideoAnalyseRule", "42", 24, QVC_ERR_FORMAT},
        {"other section", "VideoInput", "[]", 24, QVC_ERR_COMMAND},
        {"null command", nullptr, "[]", 24, QVC_ERR_ARGUMENT},
        {"null text", "VideoAnalyseRule", nullptr, 24, QVC_ERR_ARGUMENT},
        {"record too small", "VideoAnalyseRule", "[]", 23, QVC_ERR_ARGUMENT},
    }),
    RowName<ErrorRow>);

TEST(ParseJsonConfig, NullRecordAndNullBufferAreRefused) {
    int error = 0;
    EXPECT_EQ(ParseJsonConfig("VideoAnalyseRule", "[]", nullptr, 24, &error), -1);
    EXPECT_EQ(error, QVC_ERR_ARGUMENT);
    QvcRuleConfig cfg{};
    cfg.nRuleCount = -7;
    // The size claims room for a rule while pBuffer is null, so the call cannot get by on the size
    // check alone.
    cfg.nBufferSize = kQvcRuleRecordSize;
    EXPECT_EQ(ParseJsonConfig("VideoAnalyseRule", "[{}]", &cfg, 24, &error), -1);
    EXPECT_EQ(error, QVC_ERR_ARGUMENT);
    EXPECT_EQ(cfg.nRuleCount, -7);
    // Without an error slot the answer still tells.
    EXPECT_EQ(ParseJsonConfig("VideoAnalyseRule", "{", &cfg, 24, nullptr), -1);
}

// A count of 0 replaces the -7, which sets a valid text without rules apart from a failed call,
// where the count stays as it was.
TEST(ParseJsonConfig, EmptyRuleArrayWritesACountOfZero) {
    Parse p(1);
    ASSERT_EQ(p.Run(R"({"VideoAnalyseRule": []})"), 0);
    EXPECT_EQ(p.cfg.nRuleCount, 0);
    EXPECT_TRUE(p.Untouched(0));
}

// A wrong type never fails the call; it costs only the member, list or element concerned. Seven
// elements go in, three are not objects, and the four that remain fill records 0 to 3 without
// gaps. The room for five shows that the count of 4 is not a limit of the buffer.
TEST(ParseJsonConfig, MembersOfTheWrongTypeGiveDefaults) {
    const char* text = R"([
      7, null, "rule",
      {"Name": 5, "Class": ["x"], "Enable": "no", "Config": [1, 2]},
      {"Enable": 0, "Config": {"DetectRegion": "none", "DetectLine": [[1, 2], "x", [3, 4]],
                               "Direction": [[1.9, -2.9], [1e12, 0]],
                               "PeopleStatRegions": [{"Name": 3, "Region": [[1, 1]]}, {"Name": "b"}, {"Region": [[2, 2]]}]}},
      {"Enable": 2}, {}
    ])";
    Parse p(5);
    ASSERT_EQ(p.Run(text), 0);
    ASSERT_EQ(p.cfg.nRuleCount, 4) << "elements that are not objects are skipped";

    QvcRuleHeader h0 = p.Header(0);
    EXPECT_STREQ(h0.szName, "");
    EXPECT_STREQ(h0.szClass, "");
    // "no" is a string and not a switch value, so it counts as missing and the rule stays on.
    EXPECT_EQ(h0.bEnable, 1);
    auto d0 = p.Detail(0);
    EXPECT_EQ(d0->stuDetectRegion.nCount + d0->stuDetectLine.nCount + d0->stuDirection.nCount, 0);

    // Numbers do work as a switch: 0 is off, and the 2 in the next rule is stored as 1.
    EXPECT_EQ(p.Header(1).bEnable, 0);
    auto d1 = p.Detail(1);
    EXPECT_EQ(d1->stuDetectRegion.nCount, 0);
    EXPECT_EQ(Points(d1->stuDetectLine), (P{{1, 2}}))
        << "a list ends at its first element that is not a point";
    // 1.9 becomes 1 and -2.9 becomes -2, while 1e12 does not fit a 32-bit int.
    EXPECT_EQ(Points(d1->stuDirection), (P{{1, -2}}))
        << "fractions cut toward zero; out of range ends the list";
    // The second region has only a name, so the third is not reached although its points are
    // valid.
    ASSERT_EQ(d1->nStatRegionCount, 1) << "the region list ends at a region without \"Region\"";
    EXPECT_STREQ(d1->stuStatRegions[0].szName, "");
    EXPECT_EQ(Points(d1->stuStatRegions[0].stuRegion), (P{{1, 1}}));

    EXPECT_EQ(p.Header(2).bEnable, 1);
    EXPECT_EQ(p.Header(3).bEnable, 1) << "a rule without a switch is on";
}

TEST(ParseJsonConfig, ListsAndNamesAreBounded) {
    std::string points;
    // Each point's x is its own index, so the last one kept shows that the list holds the first
    // kQvcMaxPoints points and drops the ten at the end. The region names work the same way.
    for (int i = 0; i < kQvcMaxPoints + 10; ++i)
        points += (i ? "," : "") + std::string("[") + std::to_string(i) + ",1]";
    std::string regions;
    for (int i = 0; i < kQvcMaxStatRegions + 3; ++i)
        regions +=
            (i ? "," : "") + std::string("{\"Name\":\"r") + std::to_string(i) + "\",\"Region\":[[1,1]]}";
    // 126 ASCII bytes then a three-byte character: keeping 127 bytes would split it.
    std::string name = std::string(126, 'a') + "\xE4\xBA\xBA" + "tail";
    std::string text = "[{\"Name\":\"" + name + "\",\"Class\":\"" + std::string(300, 'c') +
                       "\",\"Config\":{\"DetectRegion\":[" + points + "],\"PeopleStatRegions\":[" + regions +
                       "]}}]";
    Parse p(1);
    ASSERT_EQ(p.Run(text.c_str()), 0);
    QvcRuleHeader h = p.Header(0);
    // The field keeps up to 127 bytes before its terminator. The name stops at 126 because the
    // character after them needs three bytes and is dropped whole; the plain ASCII class uses all
    // 127.
    EXPECT_EQ(std::string(h.szName), std::string(126, 'a'));
    EXPECT_EQ(std::string(h.szClass), std::string(127, 'c'));
    auto d = p.Detail(0);
    EXPECT_EQ(d->stuDetectRegion.nCount, kQvcMaxPoints);
    EXPECT_EQ(d->stuDetectRegion.stuPoints[kQvcMaxPoints - 1].nX, kQvcMaxPoints - 1);
    EXPECT_EQ(d->nStatRegionCount, kQvcMaxStatRegions);
    EXPECT_STREQ(d->stuStatRegions[kQvcMaxStatRegions - 1].szName,
                 ("r" + std::to_string(kQvcMaxStatRegions - 1)).c_str());
}

}  // namespace
