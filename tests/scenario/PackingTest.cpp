#include <gtest/gtest.h>

#include <cstring>

#include "scenario/Packing.h"
#include "support/NamedRows.h"

namespace {

using scenario::AlarmFields;

int16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8));
}
int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return static_cast<int32_t>(v);
}

TEST(PackingTest, ObjectRecordsLieBackToBackWithLittleEndianGroups) {
    scenario::ObjectRecordFields a, b;
    a.header[0] = 0x11;
    a.header[11] = 0x22;
    a.groups[0] = {100, -200, 8191, -32768};
    a.groups[9] = {1, 2, 3, 4};
    b.groups[3] = {-1, 0, 32767, 7};
    const std::vector<uint8_t> bytes = scenario::PackObjectRecords({a, b});
    ASSERT_EQ(bytes.size(), 2 * 232u);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[11], 0x22);
    EXPECT_EQ(Le16(bytes, 12), 100);
    EXPECT_EQ(Le16(bytes, 14), -200);
    EXPECT_EQ(Le16(bytes, 16), 8191);
    EXPECT_EQ(Le16(bytes, 18), -32768);
    EXPECT_EQ(Le16(bytes, 12 + 8 * 9 + 6), 4);
    EXPECT_EQ(bytes[92], 0);  // past the groups nothing is written
    EXPECT_EQ(Le16(bytes, 232 + 12 + 8 * 3), -1);
    EXPECT_EQ(Le16(bytes, 232 + 12 + 8 * 3 + 4), 32767);
}

TEST(PackingTest, CrowdCountRecordHasTheDocumentedOffsets) {
    const auto block = scenario::PackCrowdCounts(7, {3, 4}, 2, 2, {9, 8, 7, 6});
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 24u);  // 16 + 2 N + grid
    EXPECT_EQ(Le16(*block, 8), 7);
    EXPECT_EQ(Le16(*block, 10), 2);
    EXPECT_EQ(Le16(*block, 12), 3);
    EXPECT_EQ(Le16(*block, 14), 4);
    EXPECT_EQ(Le16(*block, 16), 2);
    EXPECT_EQ(Le16(*block, 18), 2);
    EXPECT_EQ((*block)[20], 9);
    EXPECT_EQ((*block)[23], 6);
    EXPECT_FALSE(scenario::PackCrowdCounts(1, {1}, 2, 2, {1, 2, 3}));  // cells do not fill the grid
    EXPECT_EQ(scenario::PackCrowdCounts(0, {}, 0, 0, {})->size(), 16u);
}

struct AlarmCase {
    const char* what;
    int nType;
    int nObjects;
    std::optional<int32_t> nCount;
    size_t nStateAt;
    size_t nCountAt;    // 0: none
    size_t nObjectsAt;  // where the first object lands
};

class PackingAlarms : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(PackingAlarms, FieldsLandWhereTheEventFeedReadsThem) {
    const AlarmCase& c = GetParam();
    AlarmFields alarm;
    alarm.nType = c.nType;
    alarm.strName = "CrossLine";
    alarm.nState = 200;
    alarm.nCount = c.nCount;
    for (int i = 0; i < c.nObjects; ++i)
        alarm.objects.push_back(std::vector<uint8_t>(692, uint8_t(0xA0 + i)));
    std::string strError;
    const auto record = scenario::PackAlarmRecord(alarm, strError);
    ASSERT_TRUE(record) << strError;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->data() + 4)), "CrossLine");
    EXPECT_EQ(record->at(c.nStateAt), 200);
    if (c.nCountAt) {
        EXPECT_EQ(Le32(*record, c.nCountAt), c.nCount.value_or(c.nObjects));
    }
    for (int i = 0; i < c.nObjects; ++i) {
        EXPECT_EQ(record->at(c.nObjectsAt + 692 * i), 0xA0 + i);
        EXPECT_EQ(record->at(c.nObjectsAt + 692 * i + 691), 0xA0 + i);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PackingAlarms,
                         ::testing::ValuesIn(std::vector<AlarmCase>{
                             {"single object", 302, 1, std::nullopt, 1088, 0, 184},
                             {"single object, state at 1004", 577, 1, std::nullopt, 1004, 0, 184},
                             {"single object, state at 920", 326, 1, std::nullopt, 920, 0, 184},
                             {"single object at 172", 579, 1, std::nullopt, 134072, 0, 172},
                             {"counted", 311, 3, std::nullopt, 11304, 184, 188},
                             {"counted at 232", 307, 2, std::nullopt, 228, 232, 236},
                             {"303 counted", 303, 2, std::nullopt, 1088, 1900, 1904},
                             {"303 with count 0 uses the single place", 303, 1, 0, 1088, 1900, 184},
                         }),
                         RowName<AlarmCase>);

TEST(PackingTest, AlarmRecordsThatTheirTypeCannotCarryAreRefused) {
    struct Bad {
        const char* what;
        AlarmFields alarm;
    };
    std::vector<Bad> cases;
    {
        AlarmFields s;
        s.nType = 310;  // unmapped
        s.nState = 1;
        cases.push_back({"state on an unmapped type", s});
    }
    {
        AlarmFields s;
        s.nType = 302;
        s.objects.assign(2, std::vector<uint8_t>(692));
        cases.push_back({"two objects on a single-object type", s});
    }
    {
        AlarmFields s;
        s.nType = 302;
        s.nCount = 1;
        cases.push_back({"a count on a single-object type", s});
    }
    {
        AlarmFields s;
        s.nType = 311;
        s.objects.assign(16, std::vector<uint8_t>(692));
        cases.push_back({"sixteen objects", s});
    }
    {
        AlarmFields s;
        s.nType = 579;
        s.strName.assign(169, 'n');  // the object starts at 172
        cases.push_back({"a name running into the object", s});
    }
    {
        AlarmFields s;
        s.nType = 302;
        s.nLength = 454697;
        cases.push_back({"longer than the staging area", s});
    }
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        std::string strError;
        EXPECT_FALSE(scenario::PackAlarmRecord(c.alarm, strError));
        EXPECT_FALSE(strError.empty());
    }
}

TEST(PackingTest, AlarmLengthCutsOrPadsAndACountIsWrittenUnchecked) {
    AlarmFields alarm;
    alarm.nType = 311;
    alarm.nCount = 16;  // the feed passes it on without objects
    std::string strError;
    auto record = scenario::PackAlarmRecord(alarm, strError);
    ASSERT_TRUE(record);
    EXPECT_EQ(Le32(*record, 184), 16);
    alarm.nLength = 100;
    record = scenario::PackAlarmRecord(alarm, strError);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size(), 100u);
    alarm.nLength = 20000;
    record = scenario::PackAlarmRecord(alarm, strError);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size(), 20000u);
    EXPECT_EQ(Le32(*record, 184), 16);
}

TEST(PackingTest, RuleConfigBlockIsTerminatedAndPrefixedWhenAsked) {
    EXPECT_EQ(scenario::PackRuleConfig("{}", std::nullopt), (std::vector<uint8_t>{'{', '}', 0}));
    EXPECT_EQ(scenario::PackRuleConfig("{}", 3), (std::vector<uint8_t>{3, '{', '}', 0}));
}

struct PackingBase64Row {
    const char* text;
    std::optional<std::vector<uint8_t>> bytes;
};

class PackingBase64 : public ::testing::TestWithParam<PackingBase64Row> {};

TEST_P(PackingBase64, DecodesOrRefuses) {
    const PackingBase64Row& c = GetParam();

    EXPECT_EQ(scenario::DecodeBase64(c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, PackingBase64,
                         ::testing::ValuesIn(std::vector<PackingBase64Row>{
                             {"", std::vector<uint8_t>{}},
                             {"TQ==", std::vector<uint8_t>{'M'}},
                             {"TQ", std::vector<uint8_t>{'M'}},
                             {"TWE=", std::vector<uint8_t>{'M', 'a'}},
                             {"TWFu", std::vector<uint8_t>{'M', 'a', 'n'}},
                             {"/+8A", std::vector<uint8_t>{0xFF, 0xEF, 0x00}},
                             {"T", std::nullopt},
                             {"TW=u", std::nullopt},
                             {"TQ=", std::nullopt},
                             {"TR==", std::nullopt},  // leftover bits set
                             {"TW Fu", std::nullopt},
                         }),
                         [](const ::testing::TestParamInfo<PackingBase64Row>& info) {
                             const PackingBase64Row& r = info.param;
                             return olvane_test::TestNameFrom(std::to_string(info.index) +
                                                              (r.bytes ? " decodes" : " is refused"));
                         });

TEST(PackingTest, Utf8ToUtf16) {
    struct Case {
        const char* what;
        std::string utf8;
        WSTRING utf16;
    };
    const Case cases[] = {
        {"ascii", "Gate 3", W32_WIDE("Gate 3")},
        {"CJK", "\xE4\xBA\xBA\xE6\x95\xB0", W32_WIDE("\u4EBA\u6570")},
        {"outside the BMP", "\xF0\x9F\x98\x80", W32_WIDE("\xD83D\xDE00")},
        {"lone continuation", "a\x80z", W32_WIDE("a\uFFFDz")},
        {"overlong", "\xC0\xAF", W32_WIDE("\uFFFD\uFFFD")},
        {"surrogate encoded", "\xED\xA0\x80", W32_WIDE("\uFFFD")},
        {"cut short", "x\xE4\xBA", W32_WIDE("x\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scenario::Utf8ToUtf16(c.utf8), c.utf16);
    }
}

}  // namespace
