// The data callback's checks, hold times, data kind and dispatch by kind, and the in-place
// rescaling of object records.
#include <climits>

#include "decode/DataCallback.h"
#include "decode/DecodeFixture.h"
#include "support/NamedRows.h"

namespace decode_test {
namespace {

// Blocks go through the data callback in buffers the tests own, and the results are read from the
// recorded engine calls, the player's call counters, the binding's data kind and the block as it
// came back. Two builders make the object block and its expected form, so that one comparison
// covers the new coordinates and the bytes that must stay as they were. The tables cover dispatch
// by kind and scale mode, calls that end early and whole-record rescaling. The remaining tests run
// cases on one painter, and the recorder must be reset before a case that reads it.
constexpr size_t kRecord = 232;

// Two object records and five trailing bytes; every coordinate of the first record is 300, of
// the second -3, and every other byte 0xAB.
std::vector<uint8_t> ObjectBlock() {
    // The block is 2 * 232 + 5 = 469 bytes. The last five make a partial third record, which must
    // come back as 0xAB.
    std::vector<uint8_t> block(2 * kRecord + 5, 0xAB);
    // The 40 coordinates fill bytes 12 to 91 of a record. 0xFFFD is -3 as a 16-bit two's
    // complement value.
    for (size_t r = 0; r < 2; ++r)
        for (size_t k = 0; k < 40; ++k) PutU16(block, r * kRecord + 12 + 2 * k, r == 0 ? 300u : 0xFFFDu);
    return block;
}

// The object block with its coordinates replaced by a and b.
std::vector<uint8_t> ObjectBlockWith(int16_t a, int16_t b) {
    // Starting from the same filler keeps everything but the coordinates at 0xAB, so a write
    // outside them shows up when a whole block is compared.
    std::vector<uint8_t> block = ObjectBlock();
    for (size_t k = 0; k < 40; ++k) {
        PutU16(block, 12 + 2 * k, static_cast<uint16_t>(a));
        PutU16(block, kRecord + 12 + 2 * k, static_cast<uint16_t>(b));
    }
    return block;
}

// This is an array and not a pointer, so sizeof counts the closing NUL. The dispatch test relies
// on that for both the block and the expected length.
const char kEventText[] = R"({"Event":[{"Action":"Start","Code":"CrossLine"}]})";

// A count record with no regions and an empty grid: accepted, drawing nothing.
std::vector<uint8_t> EmptyCountRecord() {
    return std::vector<uint8_t>(17, 0);
}

// The test returns early for a null szCall and for kind 5, so nKindArg and coords count only in
// the rows of the object kinds.
struct DispatchCase {
    int nType;
    int nScaleMode;
    const char* szCall;         // the data call after the hold times, or null for none
    long long nKindArg = 0;     // its kind argument
    bool bRecordsKind = false;  // whether nDataKind takes the block's kind
    struct {
        int16_t nFirst = 0, nSecond = 0;
    } coords = {};  // what the engine receives in the two records (object kinds)
};

class DispatchTable : public DecodeTest, public ::testing::WithParamInterface<DispatchCase> {};

// Each row feeds one block and checks the two hold-time calls, the recorded kind, how often the
// player was asked, and then the one data call, if the row expects one.
TEST_P(DispatchTable, HoldTimesDataKindAndEngineCall) {
    const DispatchCase& c = GetParam();
    m_paint.Settings().m_nScaleMode = c.nScaleMode;
    // No row uses 42 as its kind, so finding it afterwards proves that the callback left the field
    // alone.
    Binding()->nDataKind = 42;

    std::vector<uint8_t> block = c.nType == 5
                                     ? std::vector<uint8_t>(kEventText, kEventText + sizeof(kEventText))
                                 : c.nType == 16 ? EmptyCountRecord()
                                                 : ObjectBlock();
    // 991 is a marker passed as nParam. It has to come out as the last argument of the object
    // kinds' engine call.
    const std::vector<uint8_t> after = Feed(block.data(), block.size(), c.nType, 991);

    const std::vector<rec::Call> calls = rec::Calls();
    // This must be an ASSERT, since the loop below indexes the first two calls.
    ASSERT_GE(calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].name, "SetHoldFrames");
        EXPECT_EQ(calls[i].port, kPort);
        // Slots 1 and 2 get the same hold time: the fixture's player reports 25 frames a second,
        // and 3 * 25 = 75.
        EXPECT_EQ(calls[i].args, (std::vector<long long>{i + 1, 75}));
    }
    EXPECT_EQ(Binding()->nDataKind, c.bRecordsKind ? c.nType : 42);
    // The rate is asked for once although two calls use it. The player's number is needed for kind
    // 5 alone, where 77 becomes the second argument of InputData.
    EXPECT_EQ(m_player.m_nRateCalls, 1);
    EXPECT_EQ(m_player.m_nNumberCalls, c.nType == 5 ? 1 : 0);

    const std::vector<rec::Call> data = DataCalls();
    if (!c.szCall) {
        EXPECT_TRUE(data.empty());
        return;
    }
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, c.szCall);
    EXPECT_EQ(data[0].port, kPort);
    if (c.nType == 5) {
        EXPECT_EQ(data[0].text, std::string(kEventText, sizeof(kEventText)));
        EXPECT_EQ(data[0].args, (std::vector<long long>{static_cast<long long>(sizeof(kEventText)), 77}));
        return;
    }
    // The arguments are the kind, the full block length including the five trailing bytes, and
    // nParam. InputBinaryData is recorded with 0 as its kind.
    EXPECT_EQ(data[0].args, (std::vector<long long>{c.nKindArg, static_cast<long long>(block.size()), 991}));
    const std::vector<uint8_t> expected = ObjectBlockWith(c.coords.nFirst, c.coords.nSecond);
    EXPECT_EQ(data[0].data, expected);
    // The engine's copy and the caller's buffer must be equal, which shows that the callback
    // rescales in place and not in a copy of its own.
    EXPECT_EQ(after, expected) << "records are rescaled in the caller's buffer";
}

// Mode 0 leaves coordinates alone, mode 1 halves them and mode 2 takes about two thirds: 300 gives
// 150 or 200, and -3 gives -1 (from -1.5) or -2. Kind 7 goes to InputKindData in mode 0 alone.
// With a scale mode it takes the same call as kind 6 but is still recorded as 7.
const DispatchCase kDispatchCases[] = {
    {.nType = 3, .nScaleMode = 0, .szCall = "InputBinaryData", .coords = {300, -3}},
    {.nType = 3, .nScaleMode = 2, .szCall = "InputBinaryData", .coords = {200, -2}},
    {.nType = 6, .nScaleMode = 0, .szCall = "InputBinaryData", .bRecordsKind = true, .coords = {300, -3}},
    {.nType = 6, .nScaleMode = 1, .szCall = "InputBinaryData", .bRecordsKind = true, .coords = {150, -1}},
    {.nType = 7,
     .nScaleMode = 0,
     .szCall = "InputKindData",
     .nKindArg = 7,
     .bRecordsKind = true,
     .coords = {300, -3}},
    {.nType = 7, .nScaleMode = 2, .szCall = "InputBinaryData", .bRecordsKind = true, .coords = {200, -2}},
    {.nType = 7, .nScaleMode = 1, .szCall = "InputBinaryData", .bRecordsKind = true, .coords = {150, -1}},
    {.nType = 5, .nScaleMode = 0, .szCall = "InputData"},
    {.nType = 5, .nScaleMode = 2, .szCall = "InputData"},
    {.nType = 16, .nScaleMode = 0, .szCall = nullptr},
    {.nType = 16, .nScaleMode = 1, .szCall = nullptr}};

// A test name needs to be unique and made of letters and digits, and kind with mode gives that,
// such as Kind7Mode2.
INSTANTIATE_TEST_SUITE_P(Kinds, DispatchTable, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             return "Kind" + std::to_string(info.param.nType) + "Mode" +
                                    std::to_string(info.param.nScaleMode);
                         });

struct MissingPiecesRow {
    const char* what;
    bool bNullUser = false, bNullPaint = false, bNullData = false, bNullPlayer = false;
    int nFrameRate;
    int nRateCalls = 0;
};

class MissingPieces : public DecodeTest, public ::testing::WithParamInterface<MissingPiecesRow> {};

// Nothing may happen before the checks have passed: no hold-time call, no change of data kind and
// no rescaling. The counters are cleared for each kind because the loop shares one player.
TEST_P(MissingPieces, AndFrameRateZeroEndTheCallSilently) {
    const MissingPiecesRow& c = GetParam();
    for (int nType : {5, 6, 7, 16}) {
        SCOPED_TRACE("kind " + std::to_string(nType));
        rec::Reset();
        m_player.m_nRateCalls = 0;
        m_player.m_nNumberCalls = 0;
        m_player.m_nFrameRate = c.nFrameRate;
        Binding()->nDataKind = 42;
        // The pointers are cleared in a copy, so the painter's own binding stays whole for the
        // next kind. The copy is taken after 42 is set, and the check below reads the copy.
        PortBinding binding = *Binding();
        if (c.bNullPaint) binding.pPaint = nullptr;
        if (c.bNullPlayer) binding.pPlayer = nullptr;
        std::vector<uint8_t> block = ObjectBlock();
        // The callback is called directly because Feed can pass neither a null block nor another
        // binding.
        VKM::Callbacks::DataCallback(c.bNullData ? nullptr : block.data(), nType,
                                     static_cast<int>(block.size()), 0, nullptr,
                                     c.bNullUser ? nullptr : &binding);
        EXPECT_TRUE(rec::Calls().empty());
        EXPECT_EQ(binding.nDataKind, 42);
        EXPECT_EQ(block, ObjectBlock());
        // With a null pointer the player is not asked at all. A frame rate of 0 can be learned
        // only by asking, so that row expects one call.
        EXPECT_EQ(m_player.m_nRateCalls, c.nRateCalls);
        EXPECT_EQ(m_player.m_nNumberCalls, 0);
        EXPECT_FALSE(m_paint.GetNotifyState());
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, MissingPieces,
                         ::testing::ValuesIn(std::vector<MissingPiecesRow>{
                             {.what = "null binding", .bNullUser = true, .nFrameRate = 25},
                             {.what = "null painter", .bNullPaint = true, .nFrameRate = 25},
                             {.what = "null data", .bNullData = true, .nFrameRate = 25},
                             {.what = "null player", .bNullPlayer = true, .nFrameRate = 25},
                             {.what = "frame rate 0", .nFrameRate = 0, .nRateCalls = 1},
                         }),
                         RowName<MissingPiecesRow>);

// The product must not wrap: 3 * 715827882 = 2147483646 is the largest that fits, and INT_MAX and
// INT_MIN stay at the ends of the range. A negative rate is multiplied like a positive one, unlike
// 0, which ends the call.
TEST_F(DecodeTest, HoldTimesAreThreeSecondsOfFramesHeldInsideTheIntRange) {
    struct Case {
        int nFrameRate;
        long long nHold;
    } cases[] = {
        {25, 75}, {1, 3}, {-10, -30}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {715827882, 2147483646}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFrameRate);
        rec::Reset();
        m_player.m_nFrameRate = c.nFrameRate;
        std::vector<uint8_t> block = ObjectBlock();
        Feed(block.data(), block.size(), 6);
        const std::vector<rec::Call> holds = rec::CallsNamed("SetHoldFrames");
        ASSERT_EQ(holds.size(), 2u);
        EXPECT_EQ(holds[0].args, (std::vector<long long>{1, c.nHold}));
        EXPECT_EQ(holds[1].args, (std::vector<long long>{2, c.nHold}));
    }
}

// The steps share one binding and their order matters, as each expected kind is the last 6 or 7
// fed so far. The unknown kinds 1000 and -1 leave it alone too.
TEST_F(DecodeTest, KindSixAndSevenAreRecordedAndOtherKindsKeepTheLastOne) {
    std::vector<uint8_t> block = ObjectBlock();
    const struct {
        int nType;
        int nKind;
    } steps[] = {{7, 7}, {3, 7}, {5, 7}, {16, 7}, {1000, 7}, {6, 6}, {-1, 6}, {7, 7}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nType);
        Feed(block.data(), block.size(), step.nType);
        EXPECT_EQ(Binding()->nDataKind, step.nKind);
    }
}

// Truncation shows at 7 * 0.5 = 3.5, which gives 3, and at -1 * 0.5, which gives 0 and not -1. The
// factor of mode 2 is 0.6667 and not an exact two thirds: 32767 gives 21845, where two thirds
// would give 21844. Modes 9 and -1 behave like mode 2.
TEST_F(DecodeTest, RescaledCoordinatesAreSinglePrecisionProductsTruncatedTowardZero) {
    struct Case {
        int16_t v;
        int nScaleMode;
        int16_t expected;
    } cases[] = {
        {-3, 1, -1},       {7, 1, 3},           {300, 2, 200},     {300, 9, 200},       {300, -1, 200},
        {-300, 2, -200},   {1, 1, 0},           {-1, 1, 0},        {1, 2, 0},           {3, 2, 2},
        {32767, 1, 16383}, {-32768, 1, -16384}, {32767, 2, 21845}, {-32768, 2, -21846}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        // The first, a middle and the last coordinate, at byte offsets 12, 46 and 90 of the
        // record.
        for (size_t k : {size_t{0}, size_t{17}, size_t{39}}) {
            SCOPED_TRACE(::testing::Message() << c.v << " mode " << c.nScaleMode << " slot " << k);
            m_paint.Settings().m_nScaleMode = c.nScaleMode;
            std::vector<uint8_t> block(kRecord, 0);
            PutU16(block, 12 + 2 * k, static_cast<uint16_t>(c.v));
            const std::vector<uint8_t> after = Feed(block.data(), block.size(), 6);
            EXPECT_EQ(GetI16(after, 12 + 2 * k), c.expected);
        }
    }
}

struct WholeRecordsRow {
    const char* what;
    size_t nSize;   // bytes in the block
    int nLen;       // length given with it
    size_t nWhole;  // whole records that are rescaled
};

class WholeRecords : public DecodeTest, public ::testing::WithParamInterface<WholeRecordsRow> {};

TEST_P(WholeRecords, OnlyTheirCoordinatesAreTouched) {
    const WholeRecordsRow& c = GetParam();
    m_paint.Settings().m_nScaleMode = 1;
    rec::Reset();
    std::vector<uint8_t> block(c.nSize);
    // Since 7 is odd, 256 bytes in a row are all different, so a value written to the wrong place
    // is noticed.
    for (size_t i = 0; i < c.nSize; ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> expected = block;
    for (size_t r = 0; r < c.nWhole; ++r)
        for (size_t k = 0; k < 40; ++k) {
            const size_t at = r * kRecord + 12 + 2 * k;
            // Integer division truncates toward zero as the callback's conversion does, so halving
            // here matches mode 1 for negative values too: -3 / 2 is -1.
            PutU16(expected, at, static_cast<uint16_t>(GetI16(block, at) / 2));
        }
    EXPECT_EQ(FeedLen(block.data(), block.size(), 7, c.nLen), expected);
    const std::vector<rec::Call> data = rec::CallsNamed("InputBinaryData");
    ASSERT_EQ(data.size(), 1u);
    // The engine gets the length as it was given, even when it is 0 or -232. The length limits
    // only the rescaling.
    EXPECT_EQ(data[0].args, (std::vector<long long>{0, c.nLen, 0}));
}

// The partial record has 100 bytes, enough to hold all 40 coordinates, and must still be left
// alone. In the row with a length below the buffer the second record is complete, but nLen ends
// before it.
INSTANTIATE_TEST_SUITE_P(Blocks, WholeRecords,
                         ::testing::ValuesIn(std::vector<WholeRecordsRow>{
                             {"three records and a partial one", 3 * kRecord + 100, 3 * kRecord + 100, 3},
                             {"one byte short of a record", kRecord - 1, kRecord - 1, 0},
                             {"exactly one record", kRecord, kRecord, 1},
                             {"a length below the buffer", 2 * kRecord, static_cast<int>(kRecord), 1},
                             {"a negative length", kRecord, -static_cast<int>(kRecord), 0},
                             {"a zero length", kRecord, 0, 0},
                         }),
                         RowName<WholeRecordsRow>);

}  // namespace
}  // namespace decode_test
