// How the engine reads a data text: what it accepts as JSON, and what it takes from the rules and
// the event of a text it accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Decode.h"
#include "support/NamedRows.h"

namespace qt {
namespace {

std::string Nested(int nDepth, const std::string& strInner) {
    return std::string(nDepth, '[') + strInner + std::string(nDepth, ']');
}

struct DataTextSyntaxRow {
    const char* what;
    std::string strText;
    bool bAccepted;
};

class DataTextSyntax : public ::testing::TestWithParam<DataTextSyntaxRow> {};

TEST_P(DataTextSyntax, IsReadAsJsonWithinItsDepth) {
    const DataTextSyntaxRow& c = GetParam();
    quillet::DataText data;
    EXPECT_EQ(quillet::read_data_text(c.strText.data(), c.strText.size(), data), c.bAccepted);
}

INSTANTIATE_TEST_SUITE_P(Texts, DataTextSyntax,
                         ::testing::ValuesIn(std::vector<DataTextSyntaxRow>{
                             {"an object", R"({"a":1})", true},
                             {"comments before, inside and after", "/* c */{\"a\" : // x\n 1} // end", true},
                             {"a byte order mark", "\xEF\xBB\xBF{\"a\":1}", true},
                             {"text after the value", R"({"a":1} and more)", true},
                             {"a bare value", "17", true},
                             {"64 nested empty arrays", Nested(64, ""), true},
                             {"a value inside 63 nested arrays", Nested(63, "1"), true},
                             {"a value inside 64 nested arrays", Nested(64, "1"), false},
                             {"5000 nested arrays", Nested(5000, ""), false},
                             {"an object inside 64 nested arrays", Nested(64, "{}"), false},
                             {"a cut text", R"({"VideoAnalyseRule":[)", false},
                             {"nothing", "", false},
                             {"a trailing comma", R"({"a":[1,2,]})", false},
                             {"a raw tab inside a string", "{\"a\":\"x\ty\"}", false},
                             {"a plus sign before a number", R"({"a":+1})", false},
                             {"an escaped NUL inside a string", R"({"a":"\u0000"})", true},
                             {"a lone high surrogate", R"({"a":"\ud800"})", false},
                         }),
                         RowName<DataTextSyntaxRow>);

TEST(DataText, RulesAndEventAreReadByTheirMembers) {
    const std::string strText = R"({"VideoAnalyseRule":[
        {"Name":"First","Name":"Last","Class":"C","Enable":0,
         "Config":{"DetectRegion":[[1.9,-2.7],[2147483647,-2147483648],[3e9,5],[6,7]],
                   "DetectLine":[[1,2],["3",4]],
                   "Direction":[[1,2,99],[true,4]],
                   "PeopleStatRegions":[{"Name":"A\u0000B","Region":[[5,6]]},{"Name":7},{"Region":[[8,9]]}]}},
        "not a rule",
        {"Enable":"no"}],
      "Event":[{"Code":"CrossLine","Action":"Start"}]})";
    quillet::DataText data;
    ASSERT_TRUE(quillet::read_data_text(strText.data(), strText.size(), data));
    ASSERT_TRUE(data.hasRules);
    ASSERT_EQ(data.rules.size(), 2u);  // the string is no rule
    const quillet::Rule& rule = data.rules[0];
    EXPECT_EQ(rule.name.bytes, "Last");  // a name given twice means its last value
    EXPECT_EQ(rule.className, "C");
    EXPECT_FALSE(rule.enabled);
    // Fractions truncate toward zero; a number beyond the int range ends the list.
    EXPECT_EQ(rule.region, (std::vector<quillet::Point>{{1, -2}, {2147483647, -2147483647 - 1}}));
    EXPECT_EQ(rule.line, (std::vector<quillet::Point>{{1, 2}}));
    EXPECT_EQ(rule.direction, (std::vector<quillet::Point>{{1, 2}}));
    // A name ends at its first NUL; the region without "Region" ends the list.
    ASSERT_EQ(rule.statRegions.size(), 1u);
    EXPECT_EQ(rule.statRegions[0].name.bytes, "A");
    EXPECT_EQ(rule.statRegions[0].points, (std::vector<quillet::Point>{{5, 6}}));
    EXPECT_TRUE(data.rules[1].enabled);  // an "Enable" that is no bool or number leaves it on
    // UTF-8 names carry their UTF-16 form from the start, for every frame that draws them.
    EXPECT_EQ(rule.name.wide, (WSTRING{'L', 'a', 's', 't'}));
    EXPECT_EQ(rule.statRegions[0].name.wide, (WSTRING{'A'}));
    ASSERT_TRUE(data.event.has_value());
    EXPECT_EQ(data.event->name.bytes, "CrossLine");
    EXPECT_EQ(data.event->name.wide.size(), 9u);
    EXPECT_EQ(data.event->state, "Start");
}

}  // namespace
}  // namespace qt
