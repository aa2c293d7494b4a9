// Code pages: GBK and UTF-8 with the Windows conventions for sizes and bad input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/NamedRows.h"
#include "win32/win32.h"

namespace {

// Converts text between UTF-16 and the code pages 936 and UTF-8 with MultiByteToWideChar and
// WideCharToMultiByte, and checks results, sizes and error codes. Two helpers do most conversions
// by asking for the size first and then filling a buffer of exactly that size; a third runs bad
// input both leniently and strictly. Tests that care about buffer limits, default characters or
// refused arguments call the functions directly. Where an error code is checked, the last error is
// cleared before the call, so a stale one cannot pass.
const char kGbkRenShu[] = "\xC8\xCB\xCA\xFD";  // 人数

// The length is always passed explicitly, so embedded NULs are converted and no terminator is
// added. Empty input also gives the "<fail>" text, since a length of 0 is refused.
std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
    const int n = MultiByteToWideChar(cp, flags, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) return u"<fail>";
    std::u16string w(size_t(n), u'\0');
    // The filling call must report the same count as the size query; a difference fails the test
    // that called the helper.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), int(s.size()), w.data(), n), n);
    return w;
}

// Counterpart of ToWide. The default character and the used flag stay null because UTF-8
// conversion refuses either one.
std::string ToBytes(UINT cp, const std::u16string& w, DWORD flags = 0) {
    const int n = WideCharToMultiByte(cp, flags, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "<fail>";
    std::string s(size_t(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(cp, flags, w.data(), int(w.size()), s.data(), n, nullptr, nullptr), n);
    return s;
}

// Bad input in code page cp: read leniently it gives `lenient`; with MB_ERR_INVALID_CHARS the
// conversion fails and says why.
void ExpectLenientOrRefused(UINT cp, const std::string& in, const std::u16string& lenient) {
    EXPECT_EQ(ToWide(cp, in), lenient);
    SetLastError(0);
    // Even a pure size query with no buffer has to detect the bad input.
    EXPECT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, GbkRoundTrip) {
    EXPECT_EQ(GetACP(), 936u);
    // CP_ACP stands for the active code page, which the check above fixes at 936, so both numbers
    // must behave alike.
    for (UINT cp : {UINT(CP_ACP), 936u}) {
        SCOPED_TRACE(cp);
        EXPECT_EQ(ToWide(cp, kGbkRenShu), u"\u4EBA\u6570");
        EXPECT_EQ(ToBytes(cp, u"\u4EBA\u6570"), kGbkRenShu);
    }
    // The component's fixed texts.
    EXPECT_EQ(ToWide(CP_ACP, "\xD7\xDC\xC8\xCB\xCA\xFD"), u"总人数");
    // The literal is split because a hex escape takes every hex digit that follows; joined, the 1
    // and 2 would become part of the second byte.
    EXPECT_EQ(ToWide(CP_ACP,
                     "\xA1\xD6"
                     "12"),
              u"≈12");
    EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20AC") << "code page 936's euro sign";
}

TEST(CodePage, Utf8RoundTrip) {
    // One, three and four bytes for three characters. The last lies beyond the 16-bit range and
    // becomes a surrogate pair, so the eight bytes turn into four UTF-16 units and back.
    const std::string utf8 = "A\xE4\xBA\xBA\xF0\x9F\x98\x80";  // A 人 U+1F600
    EXPECT_EQ(ToWide(CP_UTF8, utf8), u"A\u4EBA\U0001F600");
    EXPECT_EQ(ToBytes(CP_UTF8, u"A\u4EBA\U0001F600"), utf8);
}

TEST(CodePage, SizesFollowTheWindowsConventions) {
    // -1: the terminator is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGbkRenShu, -1, nullptr, 0), 3);
    // Filled with ones, so the zero found in the last place must have been written by the
    // conversion.
    WCHAR w[3] = {1, 1, 1};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGbkRenShu, -1, w, 3), 3);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"人数", -1, nullptr, 0, nullptr, nullptr), 5);

    // Too small: 0 and ERROR_INSUFFICIENT_BUFFER; nothing past the given size is written.
    WCHAR small[2] = {0x7777, 0x7777};
    SetLastError(0);
    // Four bytes need two units but only one is offered. The second element is a guard that must
    // keep its value.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGbkRenShu, 4, small, 1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[1], 0x7777);
    char bytes[4] = {'#', '#', '#', '#'};
    SetLastError(0);
    // The text needs four bytes and three are offered. The first character fills two, and the
    // third byte must stay untouched rather than receive half of the second character.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"人数", 2, bytes, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(bytes[2], '#') << "a character is never split";
    EXPECT_EQ(bytes[3], '#');
    char u8[4] = {'#', '#', '#', '#'};
    // This character takes three bytes in UTF-8, so with room for two nothing is written at all.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"人", 1, u8, 2, nullptr, nullptr), 0);
    EXPECT_EQ(u8[0], '#') << "a UTF-8 sequence is never split";
}

struct CodePageInvalidUtf8Row {
    const char* what;
    std::string in;
    std::u16string out;
};

class CodePageInvalidUtf8 : public ::testing::TestWithParam<CodePageInvalidUtf8Row> {};

TEST_P(CodePageInvalidUtf8, GivesReplacementsOrFailsWhenAskedTo) {
    const CodePageInvalidUtf8Row& c = GetParam();
    ExpectLenientOrRefused(CP_UTF8, c.in, c.out);
}

// The rows fix how many replacement characters appear. A valid beginning that is cut short gives
// one, even when three bytes long. When the second byte is already out of range, as in
// "surrogate", "overlong" and "past U+10FFFF", the count is one less than the number of bytes: two
// for three bytes, three for four.
INSTANTIATE_TEST_SUITE_P(Sequences, CodePageInvalidUtf8,
                         ::testing::ValuesIn(std::vector<CodePageInvalidUtf8Row>{
                             {"bad lead byte", "\xC0\x41\x42",
                              u"\uFFFD"
                              u"AB"},
                             {"cut at the end", std::string("A\xE4\xBA"), u"A\uFFFD"},
                             {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD"},
                             {"overlong", "\xE0\x80\xAF", u"\uFFFD\uFFFD"},
                             {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
                             {"cut four-byte",
                              "\xF0\x9F\x98"
                              "x",
                              u"\uFFFD"
                              u"x"},
                             {"stray continuation",
                              "a\x80"
                              "b",
                              u"a\uFFFD"
                              u"b"},
                         }),
                         RowName<CodePageInvalidUtf8Row>);

TEST(CodePage, InvalidGbkBecomesTheDefaultCharacter) {
    {
        SCOPED_TRACE("a lead byte with a bad trail byte takes it along");
        // The space is no valid trail byte, yet it vanishes together with the lead byte: one
        // question mark stands for both, and reading resumes at the A.
        ExpectLenientOrRefused(CP_ACP, "\xC8 A", u"?A");
    }
    EXPECT_EQ(ToWide(CP_ACP, "a\xC8"), u"a?") << "cut at the end";
}

TEST(CodePage, UnmappableAndUnpairedCharacters) {
    BOOL used = FALSE;
    char out[16] = {};
    const std::u16string emoji = u"a\U0001F600b";
    // The emoji is two UTF-16 units, so the input has four units and yields four bytes.
    int n = WideCharToMultiByte(CP_ACP, 0, emoji.data(), int(emoji.size()), out, 16, nullptr, &used);
    // A failed call is clamped to length 0 and compares as an empty string, instead of turning a
    // negative count into a huge size.
    EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), "a??b") << "one default per unit";
    EXPECT_TRUE(used);
    // The flag is still TRUE from the previous call, so this shows that a conversion without
    // replacements actively resets it.
    n = WideCharToMultiByte(CP_ACP, 0, u"x", 1, out, 16, nullptr, &used);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(used);
    n = WideCharToMultiByte(CP_ACP, 0, emoji.data(), int(emoji.size()), out, 16, "*", &used);
    EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), "a**b");

    // Built from single units because a string literal may not name a lone surrogate.
    const std::u16string lone{u'a', char16_t(0xD800), u'b'};
    // In UTF-8 the unpaired unit becomes U+FFFD, the bytes EF BF BD; in code page 936 it becomes
    // the default question mark. Only the strict flag turns it into an error.
    EXPECT_EQ(ToBytes(CP_UTF8, lone),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(ToBytes(CP_ACP, lone), "a?b");
    SetLastError(0);
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

// The calls in the table below run long after the table is built, so their buffers need static
// storage; locals would be gone by then. Eight elements match the size those calls pass.
WCHAR w[8];
char b[8];
BOOL used = FALSE;

// The call is stored as a function and made inside the test, after the last error has been
// cleared.
struct CodePageBadArgumentsRow {
    const char* what;
    std::function<int()> call;
    DWORD error;
};

class CodePageBadArguments : public ::testing::TestWithParam<CodePageBadArgumentsRow> {};

TEST_P(CodePageBadArguments, GiveZeroAndAReason) {
    const CodePageBadArgumentsRow& c = GetParam();
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
}

// "null destination" passes a size of 8, since with size 0 a null buffer is a valid size query.
// Flags are judged per code page: WC_ERR_INVALID_CHARS works for UTF-8 in the test above and is
// refused for code page 936.
INSTANTIATE_TEST_SUITE_P(
    Calls, CodePageBadArguments,
    ::testing::ValuesIn(std::vector<CodePageBadArgumentsRow>{
        {"null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"length below -1", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"negative size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, w, -1); },
         ERROR_INVALID_PARAMETER},
        {"null destination", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"unknown code page", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"bad flags", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, w, 8); },
         ERROR_INVALID_FLAGS},
        {"wide null source",
         [&] { return WideCharToMultiByte(CP_ACP, 0, nullptr, 3, b, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide zero length",
         [&] { return WideCharToMultiByte(CP_ACP, 0, u"abc", 0, b, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"wide negative size",
         [&] { return WideCharToMultiByte(CP_ACP, 0, u"abc", 3, b, -4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 8, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 used flag", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, b, 8, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"GBK strict flag",
         [&] { return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"abc", 3, b, 8, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    }),
    RowName<CodePageBadArgumentsRow>);

// Region names go UTF-8 -> UTF-16 -> ANSI without a default character.
TEST(CodePage, Utf8NamesReachTheAnsiCodePage) {
    const std::string name = "A\xE5\x8C\xBA";  // A区
    WCHAR units[16];
    // The byte count serves as the capacity in units. That is always enough, as UTF-8 never
    // decodes to more UTF-16 units than it has bytes; here four bytes give two units.
    const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), int(name.size()), units, int(name.size()));
    ASSERT_EQ(n, 2);
    // No terminator is written when an explicit length is given, so the string comparison below
    // relies on this zero fill.
    char dst[16] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, units, n, dst, 16, nullptr, nullptr), 3);
    EXPECT_STREQ(dst, "A\xC7\xF8");
}

}  // namespace

namespace {

// Code page 936 as Windows has it, in the places where a plain GBK table differs; the expected
// values are what the reference GDI's conversions give.
struct CodePage936TableRow {
    const char* what;
    std::string bytes;
    std::u16string wide;
};

class CodePage936Table : public ::testing::TestWithParam<CodePage936TableRow> {};

// Both directions use their strict flags, so a replacement or a best fit cannot pass for a real
// mapping.
TEST_P(CodePage936Table, BothWays) {
    const CodePage936TableRow& c = GetParam();
    EXPECT_EQ(ToWide(936, c.bytes, MB_ERR_INVALID_CHARS), c.wide);
    EXPECT_EQ(ToBytes(936, c.wide, WC_NO_BEST_FIT_CHARS), c.bytes);
}

// The area ends follow from counting. The first has 6 lead bytes with 94 trail bytes each, 564
// characters, so it ends at U+E233 and the second starts at U+E234. The second adds 7 * 94 = 658
// and ends at U+E4C5.
INSTANTIATE_TEST_SUITE_P(Characters, CodePage936Table,
                         ::testing::ValuesIn(std::vector<CodePage936TableRow>{
                             {"first user-defined area, first", "\xAA\xA1", u"\uE000"},
                             {"first user-defined area, last", "\xAF\xFE", u"\uE233"},
                             {"second user-defined area", "\xF8\xA1", u"\uE234"},
                             {"second user-defined area, last", "\xFE\xFE", u"\uE4C5"},
                             {"third user-defined area", "\xA1\x40", u"\uE4C6"},
                             {"third user-defined area, last", "\xA7\xA0", u"\uE765"},
                             {"small roman numeral one", "\xA2\xA1", u"\u2170"},
                             {"euro sign", "\x80", u"\u20AC"},
                             {"circled digit one", "\xA2\xD9", u"\u2460"},
                         }),
                         RowName<CodePage936TableRow>);

// The 1,894 sequences of the three user-defined areas map, in order, to U+E000..U+E765 and back.
TEST(CodePage936, UserDefinedAreasBothWays) {
    int mapped = 0;
    std::u16string expected;
    for (unsigned c = 0xE000; c <= 0xE765; ++c) expected.push_back(char16_t(c));
    std::u16string got;
    // Walks one rectangle of lead and trail bytes, lead byte first, appending each character to
    // got and counting the pairs that convert back to the same bytes.
    auto area = [&](unsigned lead0, unsigned lead1, unsigned trail0, unsigned trail1) {
        for (unsigned lead = lead0; lead <= lead1; ++lead)
            for (unsigned trail = trail0; trail <= trail1; ++trail) {
                // 0x7F is never a trail byte. Of the three areas only the last spans it, leaving
                // 96 trail bytes for each of 7 lead bytes, or 672 characters.
                if (trail == 0x7F) continue;
                const std::string b{char(lead), char(trail)};
                const std::u16string w = ToWide(936, b, MB_ERR_INVALID_CHARS);
                got += w;
                mapped += ToBytes(936, w, WC_NO_BEST_FIT_CHARS) == b;
            }
    };
    // The order of these calls matters, because got is compared with one unbroken run of code
    // points. The areas add 564, 658 and 672 characters, 1,894 in all.
    area(0xAA, 0xAF, 0xA1, 0xFE);
    area(0xF8, 0xFE, 0xA1, 0xFE);
    area(0xA1, 0xA7, 0x40, 0xA0);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(mapped, int(expected.size())) << "and back";
}

struct CodePage936BadBytesRow {
    const char* what;
    std::string in;
    std::u16string out;
};

class CodePage936BadBytes : public ::testing::TestWithParam<CodePage936BadBytesRow> {};

TEST_P(CodePage936BadBytes, AsWindowsReadsThem) {
    const CodePage936BadBytesRow& c = GetParam();
    ExpectLenientOrRefused(936, c.in, c.out);
}

// 0xFF reads as U+F8F5 leniently but still counts as invalid under the strict flag. An unusable
// trail byte is swallowed with its lead, except NUL, which survives as a character of its own.
// That row gives its length explicitly, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Bytes, CodePage936BadBytes,
                         ::testing::ValuesIn(std::vector<CodePage936BadBytesRow>{
                             {"0xFF", "\xFF", u"\uF8F5"},
                             {"trail 0x01 taken along", "\x81\x01z", u"?z"},
                             {"trail 0x3F taken along", "\x81\x3Fz", u"?z"},
                             {"trail 0x7F taken along", "\x81\x7Fz", u"?z"},
                             {"trail 0xFF taken along", "\x81\xFFz", u"?z"},
                             {"a NUL is not a trail", std::string("\x81\0z", 3), std::u16string(u"?\0z", 3)},
                             {"lead at the end", "a\x81", u"a?"},
                         }),
                         RowName<CodePage936BadBytesRow>);

// Characters the code page lacks take Windows' best fit unless WC_NO_BEST_FIT_CHARS, which
// gives the default character and says so.
TEST(CodePage936, BestFitUnlessAskedNotTo) {
    // The fits are either two-byte characters of the code page or plain ASCII, such as "2" for a
    // superscript two.
    const struct {
        char16_t c;
        const char* fit;
    } cases[] = {
        {u'\u00A2', "\xA1\xE9"}, {u'\u00A3', "\xA1\xEA"}, {u'\u00A5', "\xA3\xA4"}, {u'\u00B5', "\xA6\xCC"},
        {u'\u00C0', "\xA8\xA4"}, {u'\u00A6', "|"},        {u'\u00B2', "2"},        {u'\u00AD', "-"},
        {u'\uF900', "\xD8\x4D"},  // a compatibility ideograph
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.c));
        const std::u16string w(1, c.c);
        char out[4] = {};
        // Starts as TRUE, so the conversion itself must set it to FALSE: a best fit does not count
        // as using the default character.
        BOOL used = TRUE;
        int n = WideCharToMultiByte(936, 0, w.data(), 1, out, 4, nullptr, &used);
        EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), c.fit);
        EXPECT_FALSE(used);
        n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, w.data(), 1, out, 4, nullptr, &used);
        EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), "?");
        EXPECT_TRUE(used);
    }
    // No best fit lands on a control byte: halfwidth forms have none.
    for (char16_t c = 0xFF00; c != 0; ++c) {
        const std::string b = ToBytes(936, std::u16string(1, c));
        // Only single-byte results are examined, since a control value inside a two-byte character
        // would not be a control byte.
        EXPECT_FALSE(b.size() == 1 && (static_cast<unsigned char>(b[0]) < 0x20 || b[0] == 0x7F)) << int(c);
    }
    BOOL used = FALSE;
    char out[8] = {};
    const std::u16string thai = u"\u0E01a";
    // The Thai letter has neither a mapping nor a best fit here, so it is replaced by the caller's
    // two-byte default, and the result is three bytes for two units.
    const int n = WideCharToMultiByte(936, 0, thai.data(), 2, out, 8, "\xA1\xA1", &used);
    EXPECT_EQ(std::string(out, size_t(std::max(n, 0))),
              "\xA1\xA1"
              "a")
        << "a two-byte default character";
    EXPECT_TRUE(used);
}

}  // namespace
