/*
 * Checks the bounded copy and format helpers and the reentrancy of the mutex. The string tests
 * mostly fill a buffer with X, call a helper with a size, then compare the text and look at the
 * byte just past that size. The size counts the terminator, so a size of n leaves room for n - 1
 * characters, and a size of 0 leaves room for nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/DMutex.h"
#include "base/DStr.h"
#include "support/NamedRows.h"

namespace {

using VKM::DStr::sprintf_x;
using VKM::DStr::strcpy_x;

struct StrcpyRow {
    const char* what;
    const char* src;
    size_t size;
    const char* expected;
};

class DStrStrcpy : public ::testing::TestWithParam<StrcpyRow> {};

TEST_P(DStrStrcpy, BoundsTerminatesAndTreatsNullAsEmpty) {
    const StrcpyRow& c = GetParam();
    char buf[32];
    memset(buf, 'X', sizeof(buf));
    strcpy_x(buf, c.size, c.src);
    EXPECT_STREQ(buf, c.expected);
    // The size in a row must stay below 32 so that this index is inside the buffer; the largest in
    // use is 25.
    EXPECT_EQ(buf[c.size], 'X') << "wrote past the given size";
}

INSTANTIATE_TEST_SUITE_P(Copies, DStrStrcpy,
                         ::testing::ValuesIn(std::vector<StrcpyRow>{
                             {"fits", "hello", 25, "hello"},
                             {"24 bytes kept", "abcdefghijklmnopqrstuvwxyz0123", 25,
                              "abcdefghijklmnopqrstuvwx"},
                             {"cut to the size", "abc", 3, "ab"},
                             {"size one", "abc", 1, ""},
                             {"null source", nullptr, 8, ""},
                         }),
                         RowName<StrcpyRow>);

TEST(DStr, StrcpySizeZeroWritesNothing) {
    char buf[4] = {'X', 'X', 'X', 'X'};
    strcpy_x(buf, 0, "abc");
    EXPECT_EQ(std::string(buf, 4), "XXXX");
}

TEST(DStr, StrcpyReadsNoFurtherThanTheBound) {
    // The source is not terminated: only size - 1 bytes may be read.
    const char src[3] = {'a', 'b', 'c'};
    char buf[8];
    strcpy_x(buf, 3, src);
    EXPECT_STREQ(buf, "ab");
}

TEST(DStr, SprintfCutsAndTerminates) {
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    // The full text "ab: 123" has 7 characters. Size 5 keeps 4 of them and the terminator, and the
    // answer is the 4 stored, not the 7 wanted.
    EXPECT_EQ(sprintf_x(buf, 5, "%s: %d", "ab", 123), 4);
    EXPECT_STREQ(buf, "ab: ");
    EXPECT_EQ(buf[5], 'X');
    EXPECT_EQ(sprintf_x(buf, sizeof(buf), "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
    // With no room even for a terminator the answer is -1.
    EXPECT_EQ(sprintf_x(buf, 0, "%d", 42), -1);
}

TEST(DStr, SprintfWithoutFormatLeavesAnEmptyText) {
    char buf[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(sprintf_x(buf, sizeof(buf), nullptr), -1);
    EXPECT_STREQ(buf, "");
}

TEST(DMutex, IsReentrant) {
    VKM::DMutex m;
    VKM::DMutexGuard outer(m);
    VKM::DMutexGuard inner(m);  // would deadlock on a plain mutex
    SUCCEED();
}

}  // namespace
