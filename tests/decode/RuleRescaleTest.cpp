// Rule texts on a port with a scale mode: point lists and people-counting regions rescaled,
// the region table kept, the text rewritten in compact form with the received length
// convention; everything else handed on byte for byte.
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "decode/DecodeFixture.h"
#include "decode/JsonText.h"
#include "support/NamedRows.h"

namespace decode_test {
namespace {

using VKM::StatRegionTable;

// A rule text with one rule of the given "Config", and its compact form.
std::string Rules(const std::string& strConfig) {
    // The config is pasted in as it stands, so it must be a complete JSON value of its own. It
    // need not be an object: one row below passes an array to show that such a rule is left alone.
    return R"({"VideoAnalyseRule":[{"Config":)" + strConfig + "}]}";
}
// Nothing is normalised here, so the caller must give the config as the writer would: no spaces,
// members sorted by name. The closing line feed belongs to the rewritten form only; texts handed
// on unchanged get none.
std::string RulesOut(const std::string& strConfig) {
    return Rules(strConfig) + "\n";
}

// A region table entry: its name and anchor.
struct Entry {
    // Not owned, so rows use string literals. An empty literal expects a region that was entered
    // without a usable name.
    const char* szName;
    int x, y;
};

// Shared base of the plain and the parameterised rule tests. Each test sets the scale mode before
// it feeds a text, and the region table lives on from one feed to the next within a test, which
// the table checks rely on.
class RuleRescaleTest : public DecodeTest {
protected:
    // Feeds the text and answers the one text the engine received, with its length.
    rec::Call FeedRuleText(const std::string& strText, bool bCountNul = false) {
        // Tests feed several texts in a row, and each must yield exactly one data call, so the
        // record starts empty for each feed.
        rec::Reset();
        FeedText(strText, bCountNul);
        const std::vector<rec::Call> data = DataCalls();
        // The checks here are EXPECT, since ASSERT returns without a value and cannot be used in a
        // function that answers a call. Each access that needs a size is therefore guarded by
        // hand.
        EXPECT_EQ(data.size(), 1u);
        // The failure is already noted; the empty call keeps the index below in range and lets the
        // caller's own comparison go on.
        if (data.empty()) return rec::Call{};
        EXPECT_EQ(data[0].name, "InputData");
        EXPECT_EQ(data[0].port, kPort);
        EXPECT_EQ(data[0].args.size(), 2u);
        if (data[0].args.size() == 2) {
            // The length must cover exactly the recorded bytes. When the sender counted the NUL,
            // the recorded text ends in that NUL and the length includes it.
            EXPECT_EQ(data[0].args[0], static_cast<long long>(data[0].text.size()));
            EXPECT_EQ(data[0].args[1], 77) << "the frame number";
        }
        return data[0];
    }

    // A table entry the tests expect to survive texts that do not replace it.
    void MarkTable() {
        // Clears whatever an earlier feed in the same test left behind. The entry is then written
        // directly, not through a rule text, so its survival depends only on the text fed next.
        m_paint.StatRegions() = StatRegionTable{};
        m_paint.StatRegions().ptAnchor[0] = {11, 12};
        m_paint.StatRegions().strName[0] = "kept";
        m_paint.StatRegions().nCount = 1;
    }
    // A text that emptied the table would show as a count of 0, and one that replaced it as
    // another name or anchor.
    void ExpectMarkedTable() {
        EXPECT_EQ(m_paint.StatRegions().nCount, 1);
        EXPECT_EQ(m_paint.StatRegions().strName[0], "kept");
        EXPECT_EQ(m_paint.StatRegions().ptAnchor[0].x, 11);
    }

    // Compares the count and the entries below it; slots past the count are not looked at.
    void ExpectTable(std::initializer_list<Entry> entries) {
        const StatRegionTable& t = m_paint.StatRegions();
        // Keeps the loop from reading entries that were not filled. It leaves this helper only, so
        // the calling test still runs on.
        ASSERT_EQ(t.nCount, static_cast<int>(entries.size()));
        int i = 0;
        for (const Entry& e : entries) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.strName[i], e.szName);
            EXPECT_EQ(t.ptAnchor[i].x, e.x);
            EXPECT_EQ(t.ptAnchor[i].y, e.y);
            ++i;
        }
    }
};

// Differs from the compact form on purpose: spaces inside "Other", and "Other" placed after the
// rules although it sorts before them. Odd values such as 301, 403 and 8191 show how fractions are
// dropped.
const char kRuleText[] =
    R"({"VideoAnalyseRule":[{"Class":"NumberStat","Config":{"DetectRegion":[[100,200],[301,403]],)"
    R"("Direction":[[10,20],[30,40]],"DetectLine":[[0,0],[8191,8191]],"PeopleStatRegions":[)"
    R"({"Name":"A","Region":[[800,1600],[900,1700]]},{"Name":"B","Region":[[4000,400]]}]},"Name":"r1"}],)"
    R"( "Other" : { "x" : [ 1, 2 ] } })";

// Mode 1 halves a coordinate and mode 2 takes two thirds of it, both dropping the fraction: 301
// becomes 150 or 200, 8191 becomes 4095 or 5460. An anchor is the region's first point after
// scaling, so A at [800,1600] is kept as 533, 1066 in mode 2.
TEST_F(RuleRescaleTest, RuleTextIsRescaledInBothModesWithTheAnchorsKept) {
    struct Case {
        int nScaleMode;
        const char* szExpected;
        Entry a, b;
    } cases[] = {
        {1,
         R"({"Other":{"x":[1,2]},"VideoAnalyseRule":[{"Class":"NumberStat","Config":{"DetectLine":[[0,0],[4095,4095]],)"
         R"("DetectRegion":[[50,100],[150,201]],"Direction":[[5,10],[15,20]],"PeopleStatRegions":[)"
         R"({"Name":"A","Region":[[400,800],[450,850]]},{"Name":"B","Region":[[2000,200]]}]},"Name":"r1"}]})"
         "\n",
         {"A", 400, 800},
         {"B", 2000, 200}},
        {2,
         R"({"Other":{"x":[1,2]},"VideoAnalyseRule":[{"Class":"NumberStat","Config":{"DetectLine":[[0,0],[5460,5460]],)"
         R"("DetectRegion":[[66,133],[200,268]],"Direction":[[6,13],[20,26]],"PeopleStatRegions":[)"
         R"({"Name":"A","Region":[[533,1066],[600,1133]]},{"Name":"B","Region":[[2666,266]]}]},"Name":"r1"}]})"
         "\n",
         {"A", 533, 1066},
         {"B", 2666, 266}},
    };
    for (const Case& c : cases) {
        for (bool bCountNul : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << c.nScaleMode << (bCountNul ? ", NUL counted" : ""));
            // The mode changes between feeds on the same port, and each text must follow the mode
            // set just before it.
            m_paint.Settings().m_nScaleMode = c.nScaleMode;
            const rec::Call call = FeedRuleText(kRuleText, bCountNul);
            // A length that counted the NUL counts it again; the engine then finds it last.
            EXPECT_EQ(call.text,
                      std::string(c.szExpected) + (bCountNul ? std::string(1, '\0') : std::string()));
            // Four feeds run in this test and the count must be 2 after each, so a text replaces
            // the table and does not add to it.
            ExpectTable({c.a, c.b});
        }
    }
}

struct RuleShapesRow {
    const char* what;
    std::string strConfig, strExpected;  // the rule's "Config", received and written
};

// WithParamInterface adds GetParam() to a fixture that is not parameterised itself, so the same
// helpers serve TEST_F and TEST_P.
class RuleShapes : public RuleRescaleTest, public ::testing::WithParamInterface<RuleShapesRow> {};

// Checks the written text only; what the regions leave in the table is checked by RuleRegionTable.
TEST_P(RuleShapes, PointListsAndRegionsFollowThem) {
    const RuleShapesRow& c = GetParam();
    m_paint.Settings().m_nScaleMode = 1;
    const rec::Call call = FeedRuleText(Rules(c.strConfig));
    EXPECT_EQ(call.text, RulesOut(c.strExpected));
}

// A null ends a plain list, so [20,20] after it stays, but a null inside a region's polygon is
// passed over and [20,20] becomes [10,10]. A point is scaled whole or not at all: in [1e300,2] the
// 2 stays too. The range test comes before truncation: 2147483647.5 stays, while 2147483646.5 is
// scaled. That 2147483647 gives 1073741824, not 1073741823, matches single precision, where its
// nearest value is 2147483648. An untouched number keeps its value, not its spelling, as 1e300
// shows.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RuleShapes,
    ::testing::ValuesIn(std::vector<RuleShapesRow>{
        {"a null point ends a list", R"({"DetectLine":[[10,10],null,[20,20]]})",
         R"({"DetectLine":[[5,5],null,[20,20]]})"},
        {"each list on its own", R"({"Direction":[[2,4],null,[6,6]],"DetectRegion":[[8,8]]})",
         R"({"DetectRegion":[[4,4]],"Direction":[[1,2],null,[6,6]]})"},
        {"a string coordinate leaves its point", R"({"DetectRegion":[["a",2],[4,4]]})",
         R"({"DetectRegion":[["a",2],[2,2]]})"},
        {"a point that is no array", R"({"DetectRegion":[5,{"x":1},"p",[4,4]]})",
         R"({"DetectRegion":[5,{"x":1},"p",[2,2]]})"},
        {"a point with one element", R"({"DetectRegion":[[4],[],[4,4,9]]})",
         R"({"DetectRegion":[[4],[],[2,2,9]]})"},
        {"boolean coordinates", R"({"DetectRegion":[[true,false],[4,4]]})",
         R"({"DetectRegion":[[true,false],[2,2]]})"},
        {"fractions are truncated first", R"({"DetectRegion":[[10.9,-10.9]]})",
         R"({"DetectRegion":[[5,-5]]})"},
        {"numbers beyond the int range stay",
         R"({"DetectRegion":[[1e300,2],[4294967296,2],[-2147483648,4],[2147483647,3]]})",
         R"({"DetectRegion":[[1.0000000000000001e+300,2],[4294967296,2],[-1073741824,2],[1073741824,1]]})"},
        {"fractions just past the int range stay",
         R"({"DetectRegion":[[2147483647.5,2],[-2147483648.5,2],[2147483646.5,2],[-2147483647.5,2]]})",
         R"({"DetectRegion":[[2147483647.5,2],[-2147483648.5,2],[1073741824,1],[-1073741824,1]]})"},
        {"a list that is no array", R"({"DetectRegion":{"a":[2,2]}})", R"({"DetectRegion":{"a":[2,2]}})"},
        {"a Config that is no object", R"([{"DetectRegion":[[2,2]]}])", R"([{"DetectRegion":[[2,2]]}])"},
        {"a null point inside a region stays null",
         R"({"PeopleStatRegions":[{"Name":"A","Region":[[10,10],null,[20,20]]}]})",
         R"({"PeopleStatRegions":[{"Name":"A","Region":[[5,5],null,[10,10]]}]})"},
    }),
    RowName<RuleShapesRow>);

// Only lists on the rules' own paths are scaled: the same names elsewhere, rules that are no
// objects and regions after one without a polygon are written as received.
TEST_F(RuleRescaleTest, OnlyTheRulesPathsAreScaled) {
    m_paint.Settings().m_nScaleMode = 1;
    // Region B has an object where its polygon should be, which ends the walk over that rule's
    // regions. The string and the nested array among the rules end nothing: the rule after them is
    // still scaled.
    const rec::Call call = FeedRuleText(
        R"({"Other":{"DetectRegion":[[2,2]],"Config":{"DetectLine":[[2,2]]}},"VideoAnalyseRule":[)"
        R"({"Config":{"Other":[[4,4]],"PeopleStatRegions":[{"Name":"A","Region":[[6,6],[5,5]]},)"
        R"({"Name":"B","Region":{"a":[2,2]}},{"Name":"C","Region":[[9,9]]}]}},)"
        R"("not a rule",[{"Config":{"DetectLine":[[2,2]]}}],)"
        R"({"Name":"n","Config":{"DetectRegion":[[100,200]]},"Extra":{"DetectRegion":[[4,4]]}}]})");
    // Only A's polygon and the last rule's list change: [6,6] to [3,3], [5,5] to [2,2], [100,200]
    // to [50,100]. C keeps [9,9] because it comes after B.
    EXPECT_EQ(call.text,
              R"({"Other":{"Config":{"DetectLine":[[2,2]]},"DetectRegion":[[2,2]]},"VideoAnalyseRule":[)"
              R"({"Config":{"Other":[[4,4]],"PeopleStatRegions":[{"Name":"A","Region":[[3,3],[2,2]]},)"
              R"({"Name":"B","Region":{"a":[2,2]}},{"Name":"C","Region":[[9,9]]}]}},)"
              R"("not a rule",[{"Config":{"DetectLine":[[2,2]]}}],)"
              R"({"Config":{"DetectRegion":[[50,100]]},"Extra":{"DetectRegion":[[4,4]]},"Name":"n"}]})"
              "\n");
    const StatRegionTable& t = m_paint.StatRegions();
    // B ended the walk, so it is not entered itself, and C was never reached.
    ASSERT_EQ(t.nCount, 1);
    EXPECT_EQ(t.strName[0], "A");
    EXPECT_EQ(t.ptAnchor[0].x, 3);
    EXPECT_EQ(t.ptAnchor[0].y, 3);
}

struct RuleRegionTableRow {
    const char* what;
    std::string strRegions;  // the "PeopleStatRegions" of the rule
    // An empty list means the table must be emptied, not left as it was.
    std::vector<Entry> expected;
};

class RuleRegionTable : public RuleRescaleTest, public ::testing::WithParamInterface<RuleRegionTableRow> {};

// Each row is one rule with at most three regions. The limit of eight and the choice among several
// rules are covered by the two tests that follow.
TEST_P(RuleRegionTable, TakesTheFirstEightRegionsOfTheLastRuleWithRegions) {
    const RuleRegionTableRow& c = GetParam();
    m_paint.Settings().m_nScaleMode = 1;
    // Starts from a table with one entry, so the row with no regions has to bring the count from 1
    // down to 0, and no row passes on an untouched table.
    MarkTable();
    // The answered call is not needed here, but the helper's own checks on the single data call
    // still run.
    FeedRuleText(Rules(R"({"PeopleStatRegions":)" + c.strRegions + "}"));
    const StatRegionTable& t = m_paint.StatRegions();
    // Stops before the loop reads entries the table does not hold.
    ASSERT_EQ(t.nCount, static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(t.strName[i], c.expected[i].szName);
        EXPECT_EQ(t.ptAnchor[i].x, c.expected[i].x);
        EXPECT_EQ(t.ptAnchor[i].y, c.expected[i].y);
    }
}

// An entry that ends the walk is not entered, while those before it stay. An empty polygon does
// not end it: B with [] is entered at 0, 0. The anchor comes from the first point alone, so
// ["x",1] gives the origin although [4,4] follows. The last row's name holds a byte that is not
// valid UTF-8 and must reach the table unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleRegionTable,
    ::testing::ValuesIn(std::vector<RuleRegionTableRow>{
        {"a region without Region ends the walk",
         R"([{"Name":"A","Region":[[2,2]]},{"Name":"B"},{"Name":"C","Region":[[4,4]]}])",
         {{"A", 1, 1}}},
        {"a null region ends the walk",
         R"([{"Name":"A","Region":[[2,2]]},null,{"Name":"C","Region":[[4,4]]}])",
         {{"A", 1, 1}}},
        {"a Region that is no array ends the walk",
         R"([{"Name":"A","Region":[[2,2]]},{"Name":"B","Region":"x"},{"Name":"C","Region":[[4,4]]}])",
         {{"A", 1, 1}}},
        {"a region that is no object ends the walk", R"([{"Name":"A","Region":[[2,2]]},7])", {{"A", 1, 1}}},
        {"a Name that is no string is empty",
         R"([{"Name":5,"Region":[[2,2]]},{"Region":[[6,6]]}])",
         {{"", 1, 1}, {"", 3, 3}}},
        {"an unreadable first point anchors at the origin",
         R"([{"Name":"A","Region":[["x",1],[4,4]]},{"Name":"B","Region":[]}])",
         {{"A", 0, 0}, {"B", 0, 0}}},
        {"no regions empty the table", "[]", {}},
        {"names keep their bytes",
         "[{\"Name\":\"\xE5\x85\xA5\xFF\",\"Region\":[[2,2]]}]",
         {{"\xE5\x85\xA5\xFF", 1, 1}}},
    }),
    RowName<RuleRegionTableRow>);

TEST_F(RuleRescaleTest, ARegionPastTheWalksEndIsNotScaledAndTheLastRuleWithRegionsDecides) {
    m_paint.Settings().m_nScaleMode = 1;
    // A region after the one that ended the walk is not scaled either.
    const rec::Call call =
        FeedRuleText(Rules(R"({"PeopleStatRegions":[{"Region":[[2,2]]},{},{"Region":[[4,4]]}]})"));
    // The middle region has no "Region" and ends the walk: the first point is halved to [1,1], the
    // last stays [4,4].
    EXPECT_EQ(call.text, RulesOut(R"({"PeopleStatRegions":[{"Region":[[1,1]]},{},{"Region":[[4,4]]}]})"));

    // Of two rules with regions, the second decides; a rule without them changes nothing.
    FeedRuleText(
        R"({"VideoAnalyseRule":[{"Config":{"PeopleStatRegions":[{"Name":"A","Region":[[2,2]]}]}},)"
        R"({"Config":{"PeopleStatRegions":[{"Name":"X","Region":[[8,8]]},{"Name":"Y","Region":[[6,4]]}]}},)"
        R"({"Config":{"DetectLine":[[2,2]]}}]})");
    // A from the first rule is gone altogether, not merged with X and Y. Halving takes [6,4] to 3,
    // 2.
    ExpectTable({{"X", 4, 4}, {"Y", 3, 2}});
}

TEST_F(RuleRescaleTest, TenRegionsAreAllScaledAndTheFirstEightKept) {
    std::string strRegions = "[";
    // Region r has the single point [100(r+1), 10(r+1)], so each one is told apart by its numbers:
    // r = 9 gives [1000,100], written as [500,50].
    for (int r = 0; r < 10; ++r)
        strRegions += (r ? "," : "") + std::string(R"({"Name":"R)") + std::to_string(r) + R"(","Region":[[)" +
                      std::to_string(100 * (r + 1)) + "," + std::to_string(10 * (r + 1)) + "]]}";
    strRegions += "]";
    m_paint.Settings().m_nScaleMode = 1;
    const rec::Call call = FeedRuleText(Rules(R"({"PeopleStatRegions":)" + strRegions + "}"));

    Json::Value out;
    // The result is read back as a tree, so the check is on each region's numbers and not on one
    // long text. The line feed at its end is white space to the parser.
    ASSERT_TRUE(VKM::Decode::ParseJson(call.text.data(), call.text.data() + call.text.size(), out));
    const Json::Value& regions = out["VideoAnalyseRule"][0]["Config"]["PeopleStatRegions"];
    ASSERT_EQ(regions.size(), 10u);
    const StatRegionTable& t = m_paint.StatRegions();
    // Regions eight and nine are scaled in the text but leave no entry.
    EXPECT_EQ(t.nCount, 8);
    for (int r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(regions[r]["Region"][0][0].asInt(), 50 * (r + 1));
        EXPECT_EQ(regions[r]["Region"][0][1].asInt(), 5 * (r + 1));
        // The table is read only up to the entries it keeps; past them only the text is checked.
        if (r < 8) {
            EXPECT_EQ(t.strName[r], "R" + std::to_string(r));
            EXPECT_EQ(t.ptAnchor[r].x, 50 * (r + 1));
            EXPECT_EQ(t.ptAnchor[r].y, 5 * (r + 1));
        }
    }
}

TEST_F(RuleRescaleTest, TextsWithoutARuleArrayAreHandedOnByteForByte) {
    // Brackets that match but nest 100000 deep. The parse must give up on them in an orderly way,
    // and the text then goes on as received.
    const std::string strDeep =
        R"({"VideoAnalyseRule":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
    // Two kinds of text end up the same way: those that parse but hold no rule array at the top
    // level, and those that do not parse, such as 1e400, which is past the range of a double.
    const std::string cases[] = {
        R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[{"Name":"Milk"}]}}]})",
        R"( {"VideoAnalyseRule":{"Config":{"DetectRegion":[[2,2]]}}} )",
        R"({"VideoAnalyseRule":null})",
        R"([{"VideoAnalyseRule":[{"Config":{"DetectRegion":[[2,2]]}}]}])",
        R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":[[2,2]]}}],})",  // a trailing comma does not parse
        R"({"VideoAnalyseRule":[1e400]})",
        "\xEF\xBB\xBF{\"VideoAnalyseRule\":[]}",
        "not json at all \xFF\xFE",
        "",
        strDeep,
    };
    // This mode does rescale rule arrays, as the first test shows, so these texts stay unchanged
    // because of their own shape.
    m_paint.Settings().m_nScaleMode = 2;
    for (const std::string& strText : cases) {
        for (bool bCountNul : {false, true}) {
            // The name is cut to 60 bytes, since the deeply nested text would put 200000 brackets
            // into a failure message.
            SCOPED_TRACE(strText.substr(0, 60) + (bCountNul ? " (NUL counted)" : ""));
            MarkTable();
            const rec::Call call = FeedRuleText(strText, bCountNul);
            // No line feed is added here, unlike in a rewritten text. The empty text still makes
            // one data call, of length 0, or 1 with the NUL counted.
            EXPECT_EQ(call.text, strText + (bCountNul ? std::string(1, '\0') : std::string()));
            ExpectMarkedTable();
        }
    }
}

std::string LineRules() {
    return Rules(R"({"DetectLine":[[4,4]]})");
}
// Holds for mode 1 only, where [4,4] is halved to [2,2].
std::string LineRulesOut() {
    return RulesOut(R"({"DetectLine":[[2,2]]})");
}
// The NUL is built by count, because a "\0" literal appended as a C string would add nothing.
std::string WithNul(const std::string& strBefore, const std::string& strAfter) {
    return strBefore + std::string(1, '\0') + strAfter;
}

struct BlockBoundRow {
    const char* what;
    std::string strBlock;  // the block's bytes; its length is nLen
    // Holds the NUL wherever one is due, since its size is also the length expected.
    std::string strExpected;
};

class RuleBlockBounds : public RuleRescaleTest, public ::testing::WithParamInterface<BlockBoundRow> {};

TEST_P(RuleBlockBounds, TheTextAndItsLength) {
    const BlockBoundRow& c = GetParam();
    m_paint.Settings().m_nScaleMode = 1;
    // Feeds the row's bytes directly, so the block ends exactly where the row does and no NUL is
    // added behind it.
    Feed(c.strBlock.data(), c.strBlock.size(), 5);
    const std::vector<rec::Call> data = rec::CallsNamed("InputData");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].text, c.strExpected);
    EXPECT_EQ(data[0].args[0], static_cast<long long>(c.strExpected.size()));
}

// The first 20 bytes end just after the colon that follows "VideoAnalyseRule", so that part does
// not parse and the block goes on as it came, including what follows a NUL there. Where the text
// before the NUL does parse, it is rewritten, "junk" is dropped, and one NUL is put back and
// counted.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RuleBlockBounds,
    ::testing::ValuesIn(std::vector<BlockBoundRow>{
        // The text is the block: a data source that sends no NUL gets none counted back.
        {"no NUL in the block", LineRules(), LineRulesOut()},
        {"bytes after the NUL", WithNul(LineRules(), "junk"), WithNul(LineRulesOut(), "")},
        {"the block cuts the text", LineRules().substr(0, 20), LineRules().substr(0, 20)},
        {"a NUL inside the text", WithNul(LineRules().substr(0, 20), LineRules().substr(20)),
         WithNul(LineRules().substr(0, 20), LineRules().substr(20))},
    }),
    RowName<BlockBoundRow>);

// A negative length carries no text: only the hold times are set.
TEST_F(RuleRescaleTest, ANegativeLengthCarriesNoText) {
    m_paint.Settings().m_nScaleMode = 1;
    const std::string strRules = LineRules();
    // The block holds a full rule text that would be rescaled; only the stated length of -1 keeps
    // it from being read.
    FeedLen(strRules.data(), strRules.size(), 5, -1);
    // Compares the whole list of recorded names, so a data call of any kind would fail the test.
    EXPECT_EQ(rec::Names(), (std::vector<std::string>{"SetHoldFrames", "SetHoldFrames"}));
}

TEST_F(RuleRescaleTest, RuleArrayWithoutListsIsStillRewrittenCompactly) {
    m_paint.Settings().m_nScaleMode = 1;
    MarkTable();
    // None of these rules has a list to scale, and two are not objects, yet the array alone is
    // enough for a rewrite.
    const rec::Call call =
        FeedRuleText(R"( { "b" : 1.5, "VideoAnalyseRule" : [ { "Class" : "X" }, null, 3 ] } )");
    // Null and 3 keep their places among the rules. "VideoAnalyseRule" comes before "b" because
    // names sort by byte value, capitals first.
    EXPECT_EQ(call.text, "{\"VideoAnalyseRule\":[{\"Class\":\"X\"},null,3],\"b\":1.5}\n");
    ExpectMarkedTable();

    // Nesting below the depth cap parses and is written out whole.
    const std::string strNested = std::string(40, '[') + std::string(40, ']');
    // The rule is itself an array, so nothing in it is scaled and all 40 levels must come back.
    const rec::Call nested = FeedRuleText(R"({"VideoAnalyseRule":[)" + strNested + "]}");
    EXPECT_EQ(nested.text, R"({"VideoAnalyseRule":[)" + strNested + "]}\n");
}

// The compact form is the fast writer's, byte for byte, closing line feed included.
TEST(CompactWriter, MatchesTheFastWriter) {
    // Chosen for what a writer can get wrong: escapes, a byte that is not valid UTF-8, negative
    // zero, both ends of the 64-bit integers, empty containers, a bare string as the root, and
    // comments, which the fast writer leaves out.
    const char* texts[] = {
        kRuleText,
        "{\"s\":\"\xE5\x85\xA5\\u0001\\\"\\\\\\/"
        "\\b\\f\\n\\r\\t\",\"d\":[0.1,-0.0,1e-7,1.5e300],\"u\":18446744073709551615,"
        "\"i\":-9223372036854775808,\"e\":[],\"o\":{},\"n\":null,\"t\":true,\"bad\":\"\xFF\"}",
        "[1,[2,[3,{}]]]",
        "\"text\"",
        "// comment\n{\"a\" : 1 /* more */}",
    };
    for (const char* szText : texts) {
        SCOPED_TRACE(szText);
        Json::Value root;
        ASSERT_TRUE(VKM::Decode::ParseJson(szText, szText + strlen(szText), root));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // The second tree comes from JsonCpp's classic reader, so a difference in parsing shows
        // here as well as one in writing. That reader and the writer are marked deprecated, hence
        // the silenced warning.
        Json::Value classic;
        ASSERT_TRUE(Json::Reader().parse(szText, classic));
        const std::string strFast = Json::FastWriter().write(classic);
#pragma GCC diagnostic pop
        EXPECT_EQ(VKM::Decode::WriteCompact(root), strFast);
    }
}

// The fast writer's output for a tree, closing line feed included.
std::string FastWriterText(const Json::Value& v) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Takes a tree rather than a text, so the tests below can also compare values that no JSON
    // text gives, such as NaN.
    return Json::FastWriter().write(v);
#pragma GCC diagnostic pop
}

// Strings as values and as member names: every string of one and two bytes, and random strings
// of up to twelve bytes weighted to lead and continuation bytes, cut sequences, surrogates and
// code points past U+10FFFF among them.
TEST(CompactWriter, EveryByteStringIsQuotedAsTheFastWriterQuotesIt) {
    // Collects 256 strings of one byte and 65536 of two, then 20000 random ones. NUL bytes are
    // among them, so lengths must come from the string and not from a terminator.
    std::vector<std::string> strings;
    for (int a = 0; a < 256; ++a) {
        strings.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) strings.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    // A fixed seed gives the same strings on each run, so a failure can be repeated. The product
    // wraps modulo 2^32, which is well defined for unsigned types.
    uint32_t nSeed = 12345;
    auto next = [&] { return nSeed = nSeed * 1664525u + 1013904223u; };
    const unsigned char kPicks[] = {0x00, 0x1F, 0x20, '"',  '\\', 'a',  0x7F, 0x80, 0xBF, 0xC0, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF7, 0xF8, 0xFF, 0xA0, 0x9F};
    for (int i = 0; i < 20000; ++i) {
        std::string str(next() % 13, '\0');
        // About two bytes in three come from the picks and the rest are arbitrary. Those use the
        // generator's top byte, since the low bits of such a generator repeat after a short cycle.
        for (char& c : str)
            c = static_cast<char>(next() % 3 ? kPicks[next() % sizeof(kPicks)] : next() >> 24);
        strings.push_back(str);
    }
    for (const std::string& str : strings) {
        Json::Value v(str);
        Json::Value o(Json::objectValue);
        // The same bytes serve as a member name, which the writer has to quote just as it does a
        // value.
        o[str] = 1;
        const std::string strValue = VKM::Decode::WriteCompact(v), strMember = VKM::Decode::WriteCompact(o);
        if (strValue != FastWriterText(v) || strMember != FastWriterText(o)) {
            ADD_FAILURE() << "string " << ::testing::PrintToString(str) << ": " << strValue << " / "
                          << strMember << " against " << FastWriterText(v) << " / " << FastWriterText(o);
            // Stops at the first mismatch; one quoting error could otherwise report thousands of
            // strings.
            return;
        }
    }
}

TEST(CompactWriter, NumbersAreWrittenAsTheFastWriterWritesThem) {
    // Mixes signed zeros, values around the switch to exponent form, the largest and smallest
    // doubles, and numbers a double cannot hold exactly: 9007199254740993 is 2^53 + 1 and is
    // stored as 9007199254740992.
    const double reals[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            1.0 / 3,
                            2.5e-8,
                            123456789012345678.0,
                            9007199254740993.0,
                            1e16,
                            1e17,
                            1e21,
                            1.7976931348623157e308,
                            5e-324,
                            2.2250738585072014e-308,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    Json::Value array(Json::arrayValue);
    for (double d : reals) array.append(d);
    // The integer types are kept apart from the doubles: the limits of signed and unsigned 64
    // bits, then a small signed and a small unsigned value.
    array.append(Json::Value(std::numeric_limits<Json::Int64>::min()));
    array.append(Json::Value(std::numeric_limits<Json::Int64>::max()));
    array.append(Json::Value(std::numeric_limits<Json::UInt64>::max()));
    array.append(Json::Value(-1));
    array.append(Json::Value(0u));
    for (const Json::Value& v : array) {
        SCOPED_TRACE(FastWriterText(v));
        // Texts are compared, not values, so NaN, which is unequal even to itself, is checked like
        // any other number.
        EXPECT_EQ(VKM::Decode::WriteCompact(v), FastWriterText(v));
    }
    // The whole array once more, which brings in the separators between numbers.
    EXPECT_EQ(VKM::Decode::WriteCompact(array), FastWriterText(array));
    // Random bit patterns: every kind of double the parse can give and more.
    uint64_t nSeed = 99;
    for (int i = 0; i < 20000; ++i) {
        nSeed = nSeed * 6364136223846793005u + 1442695040888963407u;
        double d = 0;
        // Copies the bits as they are; a cast would convert the integer's value instead and give
        // only ordinary numbers.
        memcpy(&d, &nSeed, sizeof(d));
        const Json::Value v(d);
        // Ends the test at the first mismatch, where EXPECT could report up to 20000.
        ASSERT_EQ(VKM::Decode::WriteCompact(v), FastWriterText(v));
    }
}

}  // namespace
}  // namespace decode_test
