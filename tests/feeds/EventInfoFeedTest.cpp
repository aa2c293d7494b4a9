/*
 * Checks how a client alarm record, a block of bytes laid out differently for each alarm type, is
 * turned into the fixed event record passed to the engine. Payload makes the input bytes, Expected
 * names the fields that should come out, and Build turns those into a whole record, taking object
 * bytes from the same payload. ExpectRecord then compares that record with the logged engine call
 * byte for byte, so stray data in unused entries fails too. The tests cover the type table,
 * records shorter than their layout, leftovers from an earlier alarm, and refused arguments.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "feeds/EventInfoFeed.h"
#include "support/NamedRows.h"
#include "support/PortFixture.h"

namespace {

using VKM::IvsEventEntry;
using VKM::IvsEventInfo;
using VKM::IvsObjectEntry;

// Objects are copied as raw bytes, so this size is also the step from one object to the next in
// the payload.
constexpr size_t kObject = sizeof(IvsObjectEntry);

// A client alarm record of exactly its length, so that any read past it is a sanitizer error.
struct Payload {
    // Fills the record with a pattern that depends on the offset, so a field read from the wrong
    // place usually shows a wrong value. The setters below then overwrite single fields and return
    // the payload for chaining.
    explicit Payload(size_t nLen) : bytes(nLen) {
        for (size_t i = 0; i < nLen; ++i) bytes[i] = Pattern(i);
    }
    // Never zero, so a name runs to the end of the record unless the test ends it.
    static uint8_t Pattern(size_t i) { return static_cast<uint8_t>(i % 255 + 1); }
    // The characters the pattern leaves in a range, for names the test did not write: Text(4, 6)
    // gives the bytes 5 to 10.
    static std::string Text(size_t nOffset, size_t nSize) {
        std::string s;
        for (size_t i = 0; i < nSize; ++i) s += static_cast<char>(Pattern(nOffset + i));
        return s;
    }
    // Writes the name at offset 4 with its ending zero, so the payload must hold at least
    // name.size() + 5 bytes. "Intrusion" fills bytes 4 to 12 and the zero is byte 13. A long name
    // runs over later fields, so call this before setting them.
    Payload& Name(const std::string& name) {
        memcpy(bytes.data() + 4, name.c_str(), name.size() + 1);
        return *this;
    }
    Payload& Byte(size_t off, uint8_t v) {
        bytes[off] = v;
        return *this;
    }
    // Copied with memcpy, so the offset need not be aligned for an int.
    Payload& Int(size_t off, int32_t v) {
        memcpy(bytes.data() + off, &v, sizeof(v));
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Clears the whole object, padding included, because records are compared with memcmp.
std::unique_ptr<IvsEventInfo> Zeroed() {
    auto p = std::make_unique<IvsEventInfo>();
    memset(p.get(), 0, sizeof(*p));
    return p;
}

// The record the engine must see: count 1, the listed fields of entry 0, every other byte zero.
struct Expected {
    // At most 127 characters, the longest name these tests expect in the record; the zero follows
    // it.
    std::string name;
    int32_t nState = 0;
    // The count as the entry reports it. It may differ from nObjects: a count of 16 or -2 is
    // passed on while no object is copied.
    int32_t nCount = 0;
    size_t nObjectFrom = 0;  // payload offset of the first object copied
    int nObjects = 0;        // objects copied
};

// Builds the expected record independently of the component. Only entry 0 is filled, and the
// record's count is 1 even for an unmapped type, whose entry holds nothing but the type.
std::unique_ptr<IvsEventInfo> Build(int32_t nType, const Expected& e, const std::vector<uint8_t>& payload) {
    auto rec = Zeroed();
    rec->nCount = 1;
    IvsEventEntry& entry = rec->stuEntries[0];
    entry.nAlarmType = nType;
    memcpy(entry.szName, e.name.c_str(), e.name.size() + 1);
    entry.nState = e.nState;
    entry.nObjectCount = e.nCount;
    for (size_t i = 0; i < static_cast<size_t>(e.nObjects) * kObject; ++i) {
        const size_t src = e.nObjectFrom + i;
        // Object bytes beyond the payload's end are expected as zero. With 200 bytes and objects
        // from 184, the first 16 bytes come from the payload and the rest of the object is zero.
        reinterpret_cast<uint8_t*>(entry.stuObjects)[i] = src < payload.size() ? payload[src] : 0;
    }
    return rec;
}

// Compares the logged record with the expected one byte for byte and names the first difference.
void ExpectRecord(const rec::Call& call, const IvsEventInfo& expected) {
    EXPECT_EQ(call.port, rec::PortFixture::kPort);
    EXPECT_EQ(call.args, (std::vector<long long>{0, static_cast<long long>(sizeof(IvsEventInfo))}));
    // Stops here on a wrong size, since the comparison below reads the full record from the log.
    ASSERT_EQ(call.data.size(), sizeof(IvsEventInfo));
    const auto* want = reinterpret_cast<const uint8_t*>(&expected);
    if (memcmp(call.data.data(), want, sizeof(IvsEventInfo)) == 0) return;
    // The memcmp above found a difference, so this search ends inside the record.
    size_t i = 0;
    while (call.data[i] == want[i]) ++i;
    ADD_FAILURE() << "record differs first at byte " << i << " (entry "
                  << (i < 8 ? -1 : int((i - 8) / sizeof(IvsEventEntry))) << ", entry offset "
                  << (i < 8 ? i : (i - 8) % sizeof(IvsEventEntry)) << "): got " << int(call.data[i])
                  << ", want " << int(want[i]);
}

using EventInfoFeed = rec::PortFixture;

// One alarm record and the entry it must become. Object bytes are not listed, as Build takes them
// from the payload.
struct AlarmCase {
    const char* what;
    int32_t nType;
    Payload payload;
    Expected expected;
};

class EventInfoAlarms : public rec::PortFixture, public ::testing::WithParamInterface<AlarmCase> {};

// The engine is set to answer 17, which shows that InputEventInfo hands the engine's answer back
// unchanged.
TEST_P(EventInfoAlarms, MapEachAlarmTypeIntoEntryZero) {
    const AlarmCase& c = GetParam();
    const uint8_t empty = 0;
    rec::SetResult("InputEventRecord", 17);
    const auto& bytes = c.payload.bytes;
    // An empty vector may give a null data pointer, and a null payload is refused. A real address
    // with length 0 tests the empty record instead.
    const uint8_t* pData = bytes.empty() ? &empty : bytes.data();
    EXPECT_EQ(Comp().InputEventInfo(kPort, c.nType, pData, static_cast<int>(bytes.size())), 17);
    const auto calls = rec::Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].name, "InputEventRecord");
    ExpectRecord(calls[0], *Build(c.nType, c.expected, bytes));
}

const std::string kLongName(300, 'N');

// The rows with a count field mark its limits: 15 objects are copied, while 16 and -2 keep their
// count but copy none. Type 307 with count 0 reports no objects, whereas type 303 with count 0
// falls back to the single object at 184 and count 1. The same happens when a 303 record of 1,500
// bytes ends before its count at 1900, which then reads as zero. Unmapped types keep neither name
// nor state, though the payload has a name.
INSTANTIATE_TEST_SUITE_P(
    Types, EventInfoAlarms,
    ::testing::ValuesIn(std::vector<AlarmCase>{
        {.what = "305, 1,000 bytes",
         .nType = 305,
         .payload = Payload(1000).Name("Intrusion").Byte(920, 200),
         .expected = {.name = "Intrusion", .nState = 200, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "302 state at 1088",
         .nType = 302,
         .payload = Payload(1200).Name("a").Byte(1088, 9),
         .expected = {.name = "a", .nState = 9, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "578 state at 1004",
         .nType = 578,
         .payload = Payload(1100).Name("b").Byte(1004, 4),
         .expected = {.name = "b", .nState = 4, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "574 state at 1108",
         .nType = 574,
         .payload = Payload(1200).Name("c").Byte(1108, 5),
         .expected = {.name = "c", .nState = 5, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "587 state at 1172",
         .nType = 587,
         .payload = Payload(1200).Name("d").Byte(1172, 6),
         .expected = {.name = "d", .nState = 6, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "311 count 3",
         .nType = 311,
         .payload = Payload(12000).Name("Crowd").Int(184, 3).Byte(11304, 2),
         .expected = {.name = "Crowd", .nState = 2, .nCount = 3, .nObjectFrom = 188, .nObjects = 3}},
        {.what = "311 count 16",
         .nType = 311,
         .payload = Payload(12000).Name("Crowd").Int(184, 16).Byte(11304, 2),
         .expected = {.name = "Crowd", .nState = 2, .nCount = 16, .nObjectFrom = 0, .nObjects = 0}},
        {.what = "589 count -2",
         .nType = 589,
         .payload = Payload(12000).Name("e").Int(184, -2).Byte(11304, 1),
         .expected = {.name = "e", .nState = 1, .nCount = -2, .nObjectFrom = 0, .nObjects = 0}},
        {.what = "307 count 15",
         .nType = 307,
         .payload = Payload(12000).Name("f").Int(232, 15).Byte(228, 3),
         .expected = {.name = "f", .nState = 3, .nCount = 15, .nObjectFrom = 236, .nObjects = 15}},
        {.what = "307 count 0",
         .nType = 307,
         .payload = Payload(1000).Name("g").Int(232, 0).Byte(228, 3),
         .expected = {.name = "g", .nState = 3, .nCount = 0, .nObjectFrom = 0, .nObjects = 0}},
        {.what = "303 count 0",
         .nType = 303,
         .payload = Payload(2000).Name("h").Int(1900, 0).Byte(1088, 7),
         .expected = {.name = "h", .nState = 7, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "303 count 2",
         .nType = 303,
         .payload = Payload(4000).Name("i").Int(1900, 2).Byte(1088, 7),
         .expected = {.name = "i", .nState = 7, .nCount = 2, .nObjectFrom = 1904, .nObjects = 2}},
        {.what = "579",
         .nType = 579,
         .payload = Payload(140000).Name("Heat").Byte(134072, 255),
         .expected = {.name = "Heat", .nState = 255, .nCount = 1, .nObjectFrom = 172, .nObjects = 1}},
        {.what = "310 unmapped",
         .nType = 310,
         .payload = Payload(1000).Name("x"),
         .expected = {.name = "", .nState = 0, .nCount = 0, .nObjectFrom = 0, .nObjects = 0}},
        {.what = "-1 unmapped",
         .nType = -1,
         .payload = Payload(1000).Name("x"),
         .expected = {.name = "", .nState = 0, .nCount = 0, .nObjectFrom = 0, .nObjects = 0}},
        {.what = "overlong name",
         .nType = 305,
         .payload = Payload(1000).Name(kLongName),
         .expected = {.name = std::string(127, 'N'),
                      .nState = Payload::Pattern(920),
                      .nCount = 1,
                      .nObjectFrom = 184,
                      .nObjects = 1}},
        // Fields past the record's end read as zero; nothing past it is read.
        {.what = "short record",
         .nType = 305,
         .payload = Payload(200),
         .expected =
             {.name = Payload::Text(4, 127), .nState = 0, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "name runs to the end",
         .nType = 305,
         .payload = Payload(10),
         .expected =
             {.name = Payload::Text(4, 6), .nState = 0, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "empty record",
         .nType = 305,
         .payload = Payload(0),
         .expected = {.name = "", .nState = 0, .nCount = 1, .nObjectFrom = 184, .nObjects = 1}},
        {.what = "303 short of its count",
         .nType = 303,
         .payload = Payload(1500),
         .expected = {.name = Payload::Text(4, 127),
                      .nState = Payload::Pattern(1088),
                      .nCount = 1,
                      .nObjectFrom = 184,
                      .nObjects = 1}},
    }),
    RowName<AlarmCase>);

// Walks the whole type table with one large payload. The state is left as the pattern byte at its
// offset, and these differ from row to row (1088 gives 69, 920 gives 156), so reading the state at
// another row's offset is noticed.
TEST_F(EventInfoFeed, EveryTypeOfTheTableAndNoOtherIsMapped) {
    struct Row {
        std::vector<int32_t> types;
        size_t nState;
        // Offset of the object count in the payload.
        size_t nCountAt;  // 0: a single object
        size_t nObjectFrom;
    } rows[] = {
        {{302}, 1088, 0, 184},           {{303}, 1088, 1900, 1904},
        {{304, 577, 578}, 1004, 0, 184}, {{305, 306, 308, 309, 326, 572}, 920, 0, 184},
        {{307}, 228, 232, 236},          {{311, 314, 589}, 11304, 184, 188},
        {{574}, 1108, 0, 184},           {{575, 587}, 1172, 0, 184},
        {{579}, 134072, 0, 172},
    };
    Payload payload = Payload(140000).Name("Row");
    for (const Row& row : rows) {
        for (int32_t nType : row.types) {
            SCOPED_TRACE(nType);
            // A fresh copy for each type, so a count written for one row does not stay in the
            // bytes used by the next.
            Payload p = payload;
            if (row.nCountAt) p.Int(row.nCountAt, 2);
            // Clears the log so that entry 0 below is this type's call.
            rec::Reset();
            ASSERT_EQ(Comp().InputEventInfo(kPort, nType, p.bytes.data(), static_cast<int>(p.bytes.size())),
                      0);
            const Expected e{"Row", Payload::Pattern(row.nState), row.nCountAt ? 2 : 1, row.nObjectFrom,
                             row.nCountAt ? 2 : 1};
            ExpectRecord(rec::Calls().at(0), *Build(nType, e, p.bytes));
        }
    }
    // With the two loops below, this list and the table cover each type from 301 to 327 and from
    // 571 to 590. The gaps and both edges are therefore checked, along with 0 and the smallest
    // int.
    std::vector<int32_t> unmapped = {301, 310, 312, 313, 327, 571, 573, 576, 588, 590, 0, INT_MIN};
    for (int32_t nType = 315; nType <= 325; ++nType) unmapped.push_back(nType);
    for (int32_t nType = 580; nType <= 586; ++nType) unmapped.push_back(nType);
    for (int32_t nType : unmapped) {
        SCOPED_TRACE(nType);
        rec::Reset();
        ASSERT_EQ(
            Comp().InputEventInfo(kPort, nType, payload.bytes.data(), static_cast<int>(payload.bytes.size())),
            0);
        // An unmapped type still reaches the engine, with an entry that holds only the type.
        ExpectRecord(rec::Calls().at(0), *Build(nType, {}, payload.bytes));
    }
}

// Sends a large alarm before each small one and checks that none of its name, state or objects
// shows in the later record.
TEST_F(EventInfoFeed, RecordIsCleanAfterAnEarlierLongAlarm) {
    // The order of the setters matters: the 200 letters reach byte 203 and would overwrite the
    // count at 184. Writing the count afterwards leaves the first 127 letters, bytes 4 to 130,
    // untouched.
    Payload big = Payload(20000).Name(std::string(200, 'L')).Int(184, 15).Byte(11304, 99);
    ASSERT_EQ(Comp().InputEventInfo(kPort, 311, big.bytes.data(), static_cast<int>(big.bytes.size())), 0);
    ExpectRecord(rec::Calls()[0], *Build(311, {std::string(127, 'L'), 99, 15, 188, 15}, big.bytes));

    struct Step {
        int32_t nType;
        Payload payload;
        Expected expected;
    } steps[] = {
        {310, Payload(1000).Name("x"), {"", 0, 0, 0, 0}},
        {305, Payload(1000).Name("y").Byte(920, 1), {"y", 1, 1, 184, 1}},
        {311, Payload(12000).Name("z").Int(184, 2).Byte(11304, 3), {"z", 3, 2, 188, 2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.nType);
        // Repeated for each step, so each one follows the large alarm and not the previous step's
        // smaller record. The reset then drops this call from the log.
        ASSERT_EQ(Comp().InputEventInfo(kPort, 311, big.bytes.data(), static_cast<int>(big.bytes.size())), 0);
        rec::Reset();
        ASSERT_EQ(Comp().InputEventInfo(kPort, s.nType, s.payload.bytes.data(),
                                        static_cast<int>(s.payload.bytes.size())),
                  0);
        ASSERT_EQ(rec::Calls().size(), 1u);
        ExpectRecord(rec::Calls()[0], *Build(s.nType, s.expected, s.payload.bytes));
    }
}

// A length that is too large is accepted and cut to kAlarmPayloadSize, while a negative one
// returns -1 without an engine call.
TEST_F(EventInfoFeed, LengthsBeyondTheAreaAreCutAndNegativeOnesRefused) {
    // The record really holds only the area; a claimed length above it must not be read past it.
    Payload area = Payload(VKM::kAlarmPayloadSize).Name("Far").Byte(134072, 8);
    // One byte too many and the largest int: the nearest and the farthest length above the limit.
    for (int nLen : {VKM::kAlarmPayloadSize + 1, INT_MAX}) {
        SCOPED_TRACE(nLen);
        rec::Reset();
        EXPECT_EQ(Comp().InputEventInfo(kPort, 579, area.bytes.data(), nLen), 0);
        ASSERT_EQ(rec::Calls().size(), 1u);
        ExpectRecord(rec::Calls()[0], *Build(579, {"Far", 8, 1, 172, 1}, area.bytes));
    }
    rec::Reset();
    EXPECT_EQ(Comp().InputEventInfo(kPort, 305, area.bytes.data(), -1), -1);
    EXPECT_EQ(Comp().InputEventInfo(kPort, 305, area.bytes.data(), INT_MIN), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

// Each call breaks one condition only: the first has a null payload with a plausible length on the
// open port, the second a valid payload on a port that was not opened.
TEST_F(EventInfoFeed, NullPayloadAndUnknownPortAreRefused) {
    EXPECT_EQ(Comp().InputEventInfo(kPort, 305, nullptr, 100), -1);
    const uint8_t bytes[16] = {};
    EXPECT_EQ(Comp().InputEventInfo(kPort + 1, 305, bytes, sizeof(bytes)), -1);
    EXPECT_TRUE(rec::Calls().empty());
}

}  // namespace
