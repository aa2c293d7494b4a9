/*
 * Checks how a command line becomes replay options, by calling the parser in process and comparing
 * both its result and what it stored or reported. The tests go through one helper that supplies
 * the program name, so each lists just the arguments a user would type. Accepted lines are checked
 * field by field, rejected ones by a fragment of the error text. The two parameterized suites keep
 * their cases in tables, and a new case is one more row there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Options.h"
#include "support/NamedRows.h"

namespace {

using replay::OptionsResult;

// Takes the arguments by value because it adds to them. The same options object may be passed
// again, which lets a test see what a second parse leaves of the first.
OptionsResult Parse(std::vector<const char*> args, replay::Options& options, std::string& strError) {
    // The parser gets argv as main would, with the program name at index 0: {"--help"} arrives as
    // a count of 2. The count is the only bound, as no null pointer follows the last argument
    // here.
    args.insert(args.begin(), "olvane-replay");
    return replay::ParseOptions(static_cast<int>(args.size()), args.data(), options, strError);
}

TEST(OptionsTest, AllOptionsInEitherForm) {
    replay::Options o;
    std::string strError;
    ASSERT_EQ(Parse({"s.jsonl", "--out", "f", "--every=5", "--sheet", "f/sheet.png", "--trace=t.jsonl",
                     "--background", "bg.png", "--clean"},
                    o, strError),
              OptionsResult::Run)
        << strError;
    EXPECT_EQ(o.strScenario, "s.jsonl");
    EXPECT_EQ(o.strOutDir, "f");
    EXPECT_EQ(o.nEvery, 5);
    EXPECT_EQ(o.strSheet, "f/sheet.png");
    EXPECT_EQ(o.strTrace, "t.jsonl");
    EXPECT_EQ(o.strBackground, "bg.png");
    EXPECT_TRUE(o.bClean);
    // Parses into the options already filled above: the every value of 5 and the clean flag must
    // fall back to 1 and false, not carry over. The scenario also comes after the option this
    // time.
    EXPECT_EQ(Parse({"--out=f", "x"}, o, strError), OptionsResult::Run);
    EXPECT_EQ(o.nEvery, 1);
    EXPECT_FALSE(o.bClean);
    // A video written is output enough: the PNG folder may then be left out.
    replay::Options v;
    ASSERT_EQ(Parse({"s.jsonl", "--video-in=cam.mp4", "--video-out", "out.mp4"}, v, strError),
              OptionsResult::Run)
        << strError;
    EXPECT_EQ(v.strVideoIn, "cam.mp4");
    EXPECT_EQ(v.strVideoOut, "out.mp4");
    EXPECT_TRUE(v.strOutDir.empty());
}

struct OptionsDoubleDashRow {
    std::vector<const char*> args;
    const char* scenario;
};

class OptionsDoubleDash : public ::testing::TestWithParam<OptionsDoubleDashRow> {};

TEST_P(OptionsDoubleDash, EndsTheOptions) {
    const OptionsDoubleDashRow& c = GetParam();

    replay::Options o;
    std::string strError;
    ASSERT_EQ(Parse(c.args, o, strError), OptionsResult::Run) << strError;
    EXPECT_EQ(o.strScenario, c.scenario);
    // The option before the "--" must still have been read as an option.
    EXPECT_EQ(o.strOutDir, "f");
}

INSTANTIATE_TEST_SUITE_P(Args, OptionsDoubleDash,
                         ::testing::ValuesIn(std::vector<OptionsDoubleDashRow>{
                             {{"--out", "f", "--", "-odd.jsonl"}, "-odd.jsonl"},
                             {{"--out", "f", "--", "--help"}, "--help"},
                             {{"--out", "f", "--", "--"}, "--"},
                             {{"--out", "f", "--clean", "--", "s.jsonl"}, "s.jsonl"},
                         }),
                         [](const ::testing::TestParamInfo<OptionsDoubleDashRow>& info) {
                             const OptionsDoubleDashRow& r = info.param;
                             return olvane_test::TestNameFrom(std::string("scenario ") + r.scenario);
                         });

TEST(OptionsTest, HelpWinsOverEverythingElse) {
    replay::Options o;
    std::string strError;
    EXPECT_EQ(Parse({"--help"}, o, strError), OptionsResult::Help);
    // The unknown option comes first, so a parser that stopped at its first error would answer
    // Usage here.
    EXPECT_EQ(Parse({"--bogus", "-h"}, o, strError), OptionsResult::Help);
}

struct OptionsUsageRow {
    std::vector<const char*> args;
    // A fragment to be found anywhere in the error, so the rest of the wording can change without
    // breaking the row.
    const char* message;
};

class OptionsUsage : public ::testing::TestWithParam<OptionsUsageRow> {};

TEST_P(OptionsUsage, ErrorsSayWhatIsWrong) {
    const OptionsUsageRow& c = GetParam();

    replay::Options o;
    std::string strError;
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Parse(c.args, o, strError), OptionsResult::Usage);
    EXPECT_NE(strError.find(c.message), std::string::npos) << strError;
}

INSTANTIATE_TEST_SUITE_P(
    Args, OptionsUsage,
    ::testing::ValuesIn(std::vector<OptionsUsageRow>{
        {{}, "no scenario"},
        {{"s"}, "--out DIR is missing"},
        {{"s", "--out"}, "--out needs a value"},
        {{"s", "--out="}, "--out needs a value"},
        {{"s", "--out", "a", "--out", "b"}, "given twice"},
        {{"s", "--out", "a", "--every", "0"}, "--every takes"},
        {{"s", "--out", "a", "--every", "3x"}, "--every takes"},
        {{"s", "--out", "a", "--every", "2", "--every", "3"}, "given twice"},
        {{"s", "--out", "a", "--colour"}, "unknown option --colour"},
        {{"s", "t", "--out", "a"}, "one scenario at a time"},
        {{"s", "--video-in", "v.mp4"}, "--out DIR is missing"},
        {{"s", "--video-out", "v.mp4", "--sheet", "x.png"}, "--sheet needs --out DIR"},
        {{"s", "--video-out", "v.mp4", "--every", "2"}, "--every needs --out DIR"},
        {{"s", "--out", "a", "--video-in", "v.mp4", "--background", "b.png"}, "choose one"},
        {{"s", "--out", "a", "--video-out", "v.mp4", "--video-out", "w.mp4"}, "given twice"},
        {{"s", "--video-out", "v.mp4", "--clean"}, "--clean needs --out DIR"},
        {{"s", "--out", "a", "--clean=yes"}, "--clean takes no value"},
        {{"--out", "a", "--", "s", "t"}, "one scenario at a time"},
        {{"--out", "a", "--"}, "no scenario"},
    }),
    [](const ::testing::TestParamInfo<OptionsUsageRow>& info) {
        const OptionsUsageRow& r = info.param;
        // The index keeps the names unique, which GoogleTest requires within a suite: "given
        // twice" is the message of three rows.
        return olvane_test::TestNameFrom(std::to_string(info.index) + " " + r.message);
    });

}  // namespace
