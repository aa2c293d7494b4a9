#include <cstring>
#include <string>
#include <vector>

#include "feeds/FeedFixture.h"

namespace {

using ObjectContextFeed = FeedTest;

TEST_F(ObjectContextFeed, QueriesAnswerTheFieldTheEngineLeft) {
    struct Case {
        const char* label;
        int nEngineResult;
        bool bFill;  // the engine writes 77 at offset 0 and 55 at offset 96
        int nExpected;
        int nExpectedEx;
    } cases[] = {
        {"engine fills the record", 3, true, 77, 55},
        {"engine leaves the record", 0, false, 11, 0},
        {"negative answer", -5, true, -1, -1},
        {"negative answer, record untouched", -1, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        rec::Reset();
        rec::SetHandler("ExchangeParam", [&](rec::Call&, void* pRecord, int) {
            if (c.bFill) {
                auto* ctx = static_cast<VKM::ObjectContext*>(pRecord);
                ctx->nParamA = 77;
                ctx->nResultEx = 55;
            }
            return c.nEngineResult;
        });
        EXPECT_EQ(Comp().QueryObjectContext(kPort, 11, 22), c.nExpected);
        EXPECT_EQ(Comp().QueryObjectContextEx(kPort, 11, 22), c.nExpectedEx);

        // Both send command 6 with the 128-byte record: the two inputs, every other byte zero.
        std::vector<uint8_t> sent(128, 0);
        const int32_t a = 11, b = 22;
        memcpy(sent.data(), &a, 4);
        memcpy(sent.data() + 4, &b, 4);
        const auto calls = rec::Calls();
        ASSERT_EQ(calls.size(), 2u);
        for (const rec::Call& call : calls) {
            EXPECT_EQ(call.name, "ExchangeParam");
            EXPECT_EQ(call.port, kPort);
            EXPECT_EQ(call.args, (std::vector<long long>{6, 128}));
            EXPECT_EQ(call.data, sent);
        }
    }
}

TEST_F(ObjectContextFeed, QueryRecordIsClearedEachCall) {
    // A first answer must not leak into the second query's record.
    rec::SetHandler("ExchangeParam", [](rec::Call&, void* pRecord, int nSize) {
        memset(pRecord, 0x3C, static_cast<size_t>(nSize));
        return 0;
    });
    Comp().QueryObjectContextEx(kPort, 1, 2);
    rec::Reset();
    EXPECT_EQ(Comp().QueryObjectContextEx(kPort, 1, 2), 0);
    const auto calls = rec::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data[96], 0);
}

struct ColourCase {
    const char* label;
    bool bElement;  // SetElementColor rather than SetObjectColor
    int nIndex;
    int bDefault;
    int nCommand;  // SetElementColor's command
    long long nSentCommand;
    long long clrSent;
    long long bCustom;
};

TEST_F(ObjectContextFeed, ColoursComeFromTheTable) {
    const ColourCase cases[] = {
        {.label = "object, index 2 custom",
         .bElement = false,
         .nIndex = 2,
         .bDefault = 0,
         .nCommand = 0,
         .nSentCommand = 7,
         .clrSent = 0xFF00C6,
         .bCustom = 1},
        {.label = "object, default",
         .bElement = false,
         .nIndex = 2,
         .bDefault = 1,
         .nCommand = 0,
         .nSentCommand = 7,
         .clrSent = 0xFF00,
         .bCustom = 0},
        {.label = "element, row 4 custom",
         .bElement = true,
         .nIndex = 4,
         .bDefault = 0,
         .nCommand = 3,
         .nSentCommand = 3,
         .clrSent = 0xFF00,
         .bCustom = 1},
        {.label = "object, row 0",
         .bElement = false,
         .nIndex = 0,
         .bDefault = 0,
         .nCommand = 0,
         .nSentCommand = 7,
         .clrSent = 0x7EFF,
         .bCustom = 1},
        {.label = "object, row 1",
         .bElement = false,
         .nIndex = 1,
         .bDefault = 0,
         .nCommand = 0,
         .nSentCommand = 7,
         .clrSent = 0xF0FF,
         .bCustom = 1},
        {.label = "element, row 3",
         .bElement = true,
         .nIndex = 3,
         .bDefault = 0,
         .nCommand = 9,
         .nSentCommand = 9,
         .clrSent = 0xFFDE00,
         .bCustom = 1},
        {.label = "default ignores any index",
         .bElement = true,
         .nIndex = 99,
         .bDefault = 5,
         .nCommand = 2,
         .nSentCommand = 2,
         .clrSent = 0xFF00,
         .bCustom = 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.label);
        rec::Reset();
        rec::SetResult("SetEngineColor", 4);
        const int nResult = c.bElement ? Comp().SetElementColor(kPort, 31, c.nIndex, c.bDefault, c.nCommand)
                                       : Comp().SetObjectColor(kPort, 31, c.nIndex, c.bDefault);
        EXPECT_EQ(nResult, 4);
        const auto calls = rec::Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "SetEngineColor");
        EXPECT_EQ(calls[0].port, kPort);
        EXPECT_EQ(calls[0].args, (std::vector<long long>{c.nSentCommand, 31, c.clrSent, c.bCustom, 0}));
    }
}

TEST_F(ObjectContextFeed, IndexOutsideTheTableIsRefusedWithoutEngineCall) {
    for (int nIndex : {5, -1, 1 << 30}) {
        SCOPED_TRACE(nIndex);
        EXPECT_EQ(Comp().SetObjectColor(kPort, 31, nIndex, 0), -1);
        EXPECT_EQ(Comp().SetElementColor(kPort, 31, nIndex, 0, 3), -1);
    }
    EXPECT_TRUE(rec::Calls().empty());
}

TEST_F(ObjectContextFeed, UnknownPortIsRefused) {
    EXPECT_EQ(Comp().QueryObjectContext(kPort + 1, 1, 2), -1);
    EXPECT_EQ(Comp().QueryObjectContextEx(kPort + 1, 1, 2), -1);
    EXPECT_EQ(Comp().SetObjectColor(kPort + 1, 1, 2, 0), -1);
    EXPECT_EQ(Comp().SetElementColor(kPort + 1, 1, 2, 0, 3), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

}  // namespace
