// PlatformString holds and reads the bytes of the Windows x64 release std::basic_string: the
// union of short buffer and heap pointer, then the size, then the capacity. Built on every
// system, so the reading of strings a client filled runs under the sanitizers too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "olvane/PlatformString.h"

namespace {

using VKM::PlatformString;

// The three fields as the other library lays them out.
struct Fields {
    union {
        unsigned char buf[16];
        const void* ptr;
    };
    uint64_t nSize;
    uint64_t nCapacity;
};
static_assert(sizeof(Fields) == sizeof(PlatformString<char16_t>));

template <typename C>
Fields FieldsOf(const PlatformString<C>& s) {
    Fields f;
    std::memcpy(&f, &s, sizeof f);
    return f;
}

TEST(PlatformString, TextIsInlineUpToTheShortCapacityAndOnTheHeapBeyond) {
    struct Case {
        const char* name;
        size_t nUnits;
        bool bInline;
    } cases[] = {{"empty", 0, true}, {"seven wide", 7, true}, {"eight wide", 8, false}, {"forty", 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        for (size_t i = 0; i < c.nUnits; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
        const PlatformString<char16_t> s(text);
        const Fields f = FieldsOf(s);
        EXPECT_EQ(f.nSize, c.nUnits);
        if (c.bInline) {
            EXPECT_EQ(f.nCapacity, 7u);
            EXPECT_EQ(std::memcmp(f.buf, text.data(), c.nUnits * 2), 0);
            EXPECT_EQ(f.buf[c.nUnits * 2] | f.buf[c.nUnits * 2 + 1], 0) << "terminated";
        } else {
            EXPECT_GE(f.nCapacity, c.nUnits);
            EXPECT_EQ(f.ptr, static_cast<const void*>(s.data()));
            EXPECT_EQ(s.data()[c.nUnits], u'\0');
        }
        EXPECT_EQ(s.str(), text);
        // Copies and moves keep the text whichever way it is held.
        PlatformString<char16_t> copy(s);
        PlatformString<char16_t> moved(std::move(copy));
        EXPECT_EQ(moved.str(), text);
        copy = moved;
        copy = copy;
        EXPECT_EQ(copy.str(), text);
    }
    // Narrow strings keep 15 units inline.
    EXPECT_EQ(FieldsOf(PlatformString<char>("fifteen units..")).nCapacity, 15u);
    EXPECT_GE(FieldsOf(PlatformString<char>("sixteen units...")).nCapacity, 16u);
}

// A string that another library filled is read by its fields, and never followed where they
// contradict themselves.
TEST(PlatformString, ForeignFieldsAreReadOrRefused) {
    static const char16_t kHeap[] = u"a text kept on the heap";
    struct Case {
        const char* name;
        const void* ptr;  // null: the short buffer holds "abcdefg"
        uint64_t nSize;
        uint64_t nCapacity;
        std::u16string expected;
    } cases[] = {
        {"short", nullptr, 3, 7, u"abc"},
        {"short at its capacity", nullptr, 7, 7, u"abcdefg"},
        {"heap", kHeap, 6, 23, u"a text"},
        {"size beyond the capacity", nullptr, 9, 7, u""},
        {"heap size beyond the capacity", kHeap, 24, 23, u""},
        {"heap capacity without a pointer", nullptr, 3, 20, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f{};
        if (c.ptr)
            f.ptr = c.ptr;
        else
            std::memcpy(f.buf, u"abcdefg", 16);
        if (!c.ptr && c.nCapacity > 7) f.ptr = nullptr;
        f.nSize = c.nSize;
        f.nCapacity = c.nCapacity;
        PlatformString<char16_t> s;
        const Fields own = FieldsOf(s);
        std::memcpy(static_cast<void*>(&s), &f, sizeof f);
        EXPECT_EQ(std::u16string(s.view()), c.expected);
        EXPECT_EQ(s.size(), c.expected.size());
        const PlatformString<char16_t> copy(s);
        EXPECT_EQ(copy.str(), c.expected);
        // Reading wrote nothing; the borrowed fields go back before the destructor runs.
        EXPECT_EQ(std::memcmp(&s, &f, sizeof f), 0);
        std::memcpy(static_cast<void*>(&s), &own, sizeof own);
    }
}

}  // namespace
