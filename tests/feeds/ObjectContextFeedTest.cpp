/*
 * Checks the queries and colour settings made for a single object of a port. The queries send a
 * 128-byte record that the engine may change in place, and their answers are read back from that
 * same record. The colour tests compare the one engine call made with the colour expected for a
 * table index, or with the default colour. Handlers and results set on the recording engine play
 * the engine's part, and its log shows what was sent.
 */
#include <cstring>
#include <string>
#include <vector>

#include "support/NamedRows.h"
#include "support/PortFixture.h"

namespace {

using ObjectContextFeed = rec::PortFixture;

struct QueryCase {
    const char* what;
    int nEngine;   // the engine's answer
    bool bFill;    // the engine writes 77 at offset 0 and 55 at offset 96
    int nQuery;    // QueryObjectContext's expected answer
    int nQueryEx;  // and QueryObjectContextEx's
};

class ObjectContextQueries : public rec::PortFixture, public ::testing::WithParamInterface<QueryCase> {};

// A negative engine answer makes both queries return -1, even if the record was filled. Otherwise
// QueryObjectContext returns the int at offset 0 and QueryObjectContextEx the one at 96. If the
// engine leaves the record alone, offset 0 still holds the input, so the first returns 11 and the
// second 0.
TEST_P(ObjectContextQueries, AnswerTheFieldTheEngineLeft) {
    const QueryCase& c = GetParam();
    rec::SetHandler("ExchangeParam", [&](rec::Call&, void* pRecord, int) {
        if (c.bFill) {
            auto* ctx = static_cast<VKM::ObjectContext*>(pRecord);
            ctx->nParamA = 77;
            ctx->nResultEx = 55;
        }
        return c.nEngine;
    });
    EXPECT_EQ(Comp().QueryObjectContext(kPort, 11, 22), c.nQuery);
    EXPECT_EQ(Comp().QueryObjectContextEx(kPort, 11, 22), c.nQueryEx);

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
        // Holds even when the handler has overwritten the record, so the logged data is the record
        // as it was sent.
        EXPECT_EQ(call.data, sent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ObjectContextQueries,
    ::testing::ValuesIn(std::vector<QueryCase>{
        {.what = "engine fills the record", .nEngine = 3, .bFill = true, .nQuery = 77, .nQueryEx = 55},
        {.what = "engine leaves the record", .nEngine = 0, .bFill = false, .nQuery = 11, .nQueryEx = 0},
        {.what = "negative answer", .nEngine = -5, .bFill = true, .nQuery = -1, .nQueryEx = -1},
        {.what = "negative, record untouched", .nEngine = -1, .bFill = false, .nQuery = -1, .nQueryEx = -1},
    }),
    RowName<QueryCase>);

// Checks that the second query starts from a zeroed record after the first one was filled with
// nonzero bytes.
TEST_F(ObjectContextFeed, QueryRecordIsClearedEachCall) {
    // A first answer must not leak into the second query's record.
    rec::SetHandler("ExchangeParam", [](rec::Call&, void* pRecord, int nSize) {
        memset(pRecord, 0x3C, static_cast<size_t>(nSize));
        return 0;
    });
    Comp().QueryObjectContextEx(kPort, 1, 2);
    // Drops the handler as well as the log. If it still ran, it would fill the second record too
    // and the answer could not be 0.
    rec::Reset();
    EXPECT_EQ(Comp().QueryObjectContextEx(kPort, 1, 2), 0);
    const auto calls = rec::Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Byte 96 is where the answer of QueryObjectContextEx is read, so a leftover here would be
    // returned as a result.
    EXPECT_EQ(calls[0].data[96], 0);
}

// The one engine call a colour operation made, the engine having been set to answer 4.
void ExpectColourSent(int nResult, long long nCommand, long long clr, long long bCustom) {
    constexpr int kPort = rec::PortFixture::kPort;
    EXPECT_EQ(nResult, 4);
    const auto calls = rec::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SetEngineColor");
    EXPECT_EQ(calls[0].port, kPort);
    EXPECT_EQ(calls[0].args, (std::vector<long long>{nCommand, 31, clr, bCustom, 0}));
}

// SetObjectColor sends command 7, SetElementColor its own command; clr and bCustom are what the
// engine receives.
struct ColourCase {
    const char* what;
    bool bElement = false;  // SetElementColor, else SetObjectColor
    // nCommand is used only by the element rows; the object rows leave it 0 and expect command 7.
    int nIndex, bDefault, nCommand = 0;
    long long clr, bCustom;
};

class ObjectContextColours : public rec::PortFixture, public ::testing::WithParamInterface<ColourCase> {};

// The colour call must also return the engine's answer, set to 4 here.
TEST_P(ObjectContextColours, ComeFromTheTable) {
    const ColourCase& c = GetParam();
    rec::SetResult("SetEngineColor", 4);
    if (c.bElement)
        ExpectColourSent(Comp().SetElementColor(kPort, 31, c.nIndex, c.bDefault, c.nCommand), c.nCommand,
                         c.clr, c.bCustom);
    else
        ExpectColourSent(Comp().SetObjectColor(kPort, 31, c.nIndex, c.bDefault), 7, c.clr, c.bCustom);
}

// Any nonzero bDefault, such as 5, sends 0xFF00 with bCustom 0, whatever the index. Element row 4
// has the same colour, so there only bCustom = 1 tells the custom colour from the default.
INSTANTIATE_TEST_SUITE_P(
    Rows, ObjectContextColours,
    ::testing::ValuesIn(std::vector<ColourCase>{
        {.what = "object, index 2 custom", .nIndex = 2, .bDefault = 0, .clr = 0xFF00C6, .bCustom = 1},
        {.what = "object, default", .nIndex = 2, .bDefault = 1, .clr = 0xFF00, .bCustom = 0},
        {.what = "object, row 0", .nIndex = 0, .bDefault = 0, .clr = 0x7EFF, .bCustom = 1},
        {.what = "object, row 1", .nIndex = 1, .bDefault = 0, .clr = 0xF0FF, .bCustom = 1},
        {.what = "element, row 4 custom",
         .bElement = true,
         .nIndex = 4,
         .bDefault = 0,
         .nCommand = 3,
         .clr = 0xFF00,
         .bCustom = 1},
        {.what = "element, row 3",
         .bElement = true,
         .nIndex = 3,
         .bDefault = 0,
         .nCommand = 9,
         .clr = 0xFFDE00,
         .bCustom = 1},
        // The default takes no colour from the table, so an index outside it is not refused.
        {.what = "element, default",
         .bElement = true,
         .nIndex = 99,
         .bDefault = 5,
         .nCommand = 2,
         .clr = 0xFF00,
         .bCustom = 0},
    }),
    RowName<ColourCase>);

TEST_F(ObjectContextFeed, IndexOutsideTheTableIsRefusedWithoutEngineCall) {
    // Row 4 is accepted above, so 5 is the first index past the end; the others are a negative and
    // a very large one. bDefault is 0, because the default would not look at the index.
    for (int nIndex : {5, -1, 1 << 30}) {
        SCOPED_TRACE(nIndex);
        EXPECT_EQ(Comp().SetObjectColor(kPort, 31, nIndex, 0), -1);
        EXPECT_EQ(Comp().SetElementColor(kPort, 31, nIndex, 0, 3), -1);
    }
    EXPECT_TRUE(rec::Calls().empty());
}

// The index and flags would be accepted on an open port, so the -1 comes from the port number
// alone.
TEST_F(ObjectContextFeed, UnknownPortIsRefused) {
    EXPECT_EQ(Comp().QueryObjectContext(kPort + 1, 1, 2), -1);
    EXPECT_EQ(Comp().QueryObjectContextEx(kPort + 1, 1, 2), -1);
    EXPECT_EQ(Comp().SetObjectColor(kPort + 1, 1, 2, 0), -1);
    EXPECT_EQ(Comp().SetElementColor(kPort + 1, 1, 2, 0, 3), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

}  // namespace
