/*
 * Checks how SetRuleConfig passes a rule text through two libraries: the SDK parses it into a
 * record with a buffer, then the engine is handed that record. The text's first byte, read as a
 * signed number, sets the buffer size, and a flag says whether that byte is skipped before
 * parsing. The recorder keeps the calls to both libraries in shared state, so results, hooks and
 * handlers must be set before SetRuleConfig runs and the calls read after it.
 */
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/NamedRows.h"
#include "support/PortFixture.h"

namespace {

using RuleConfigFeed = rec::PortFixture;

// The text opens with a brace, whose byte value is 0x7B or 123, so passing it without a prefix
// asks for 123 units of buffer.
const char kRuleText[] = R"({"VideoAnalyseRule": [{"Name": "Gate", "Class": "CrossLineDetection"}]})";

struct SizingCase {
    const char* what;
    std::string block;
    int bSkipFirstChar;
    int nBufferSize;
    int nTextOffset;
};

class RuleConfigSizing : public rec::PortFixture, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(RuleConfigSizing, BufferByTheFirstByteAndCallsSdkThenEngine) {
    const SizingCase& c = GetParam();
    rec::ResetSdk();
    rec::SetResult("InputRuleConfig", 42);
    ASSERT_EQ(Comp().SetRuleConfig(kPort, c.block.c_str(), c.bSkipFirstChar), 42);

    const auto sdk = rec::SdkCalls();
    ASSERT_EQ(sdk.size(), 1u);
    EXPECT_EQ(sdk[0].command, "VideoAnalyseRule");
    // Subtracting the pointers works because the SDK is handed a pointer into the caller's own
    // block. The block belongs to the test parameter, so it stays in place for the whole test.
    EXPECT_EQ(sdk[0].text - c.block.c_str(), c.nTextOffset);
    EXPECT_EQ(sdk[0].textCopy, c.block.substr(static_cast<size_t>(c.nTextOffset)));
    EXPECT_EQ(sdk[0].outSize, 24);
    EXPECT_EQ(sdk[0].record.nBufferSize, c.nBufferSize);
    EXPECT_NE(sdk[0].record.pBuffer, nullptr);
    EXPECT_TRUE(sdk[0].bufferZero);
    EXPECT_EQ(sdk[0].record.nRuleCount, 0);
    EXPECT_EQ(sdk[0].record.nReserved, 0);
    ASSERT_NE(sdk[0].error, nullptr);
    EXPECT_EQ(sdk[0].errorOnArrival, 0);

    ASSERT_EQ(rec::Names(), std::vector<std::string>{"InputRuleConfig"});
    const rec::Call engine = rec::Calls()[0];
    EXPECT_EQ(engine.port, kPort);
    EXPECT_EQ(engine.args, (std::vector<long long>{0, 0}));
    VKM::RuleConfigRecord seen;
    ASSERT_EQ(engine.data.size(), sizeof(seen));
    // The engine's record was saved as raw bytes, so it is copied into a real record before its
    // fields are read.
    memcpy(&seen, engine.data.data(), sizeof(seen));
    EXPECT_EQ(seen.pBuffer, sdk[0].record.pBuffer);
    EXPECT_EQ(seen.nBufferSize, c.nBufferSize);
}

// Each unit of the first byte buys 347776 bytes: 3 gives 1043328 and the brace, 123, gives
// 42776448. The last row shows that the flag moves only the text: without it, byte 1 still sizes
// the buffer but also stays in the text the SDK gets.
INSTANTIATE_TEST_SUITE_P(Prefixes, RuleConfigSizing,
                         ::testing::ValuesIn(std::vector<SizingCase>{
                             {"prefix 3", std::string("\x03") + kRuleText, 1, 1043328, 1},
                             {"no prefix, text opens with a brace", kRuleText, 0, 42776448, 0},
                             {"prefix 127", std::string("\x7F") + kRuleText, 1, 127 * 347776, 1},
                             {"prefix 1 without flag", std::string("\x01") + kRuleText, 0, 347776, 0},
                         }),
                         RowName<SizingCase>);

struct RefusalCase {
    const char* what;
    const char* block;
    int bSkipFirstChar;
    int nExpected;
};

class RuleConfigRefusals : public rec::PortFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RuleConfigRefusals, CallNeitherLibrary) {
    const RefusalCase& c = GetParam();
    rec::ResetSdk();
    rec::SetResult("InputRuleConfig", 42);
    EXPECT_EQ(Comp().SetRuleConfig(kPort, c.block, c.bSkipFirstChar), c.nExpected);
    EXPECT_TRUE(rec::SdkCalls().empty());
    EXPECT_TRUE(rec::Calls().empty());
}

// The sign of the first byte picks the answer. Zero, from an empty text or an explicit zero
// prefix, returns 0. Bytes from 0x80 up are negative as signed chars, 0x80 being -128 and 0xE4
// being -28, and return -1 with or without the flag, as null does.
INSTANTIATE_TEST_SUITE_P(
    RefusedAndEmptyBlocks, RuleConfigRefusals,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {.what = "null text", .block = nullptr, .bSkipFirstChar = 0, .nExpected = -1},
        {.what = "null text with prefix flag", .block = nullptr, .bSkipFirstChar = 1, .nExpected = -1},
        {.what = "empty text", .block = "", .bSkipFirstChar = 0, .nExpected = 0},
        {.what = "zero prefix", .block = "\0{\"VideoAnalyseRule\": []}", .bSkipFirstChar = 1, .nExpected = 0},
        {.what = "negative count 0x80", .block = "\x80{}", .bSkipFirstChar = 1, .nExpected = -1},
        {.what = "negative count 0xFF", .block = "\xFF{}", .bSkipFirstChar = 0, .nExpected = -1},
        {.what = "UTF-8 lead byte first", .block = "\xE4\xBA\xBA", .bSkipFirstChar = 0, .nExpected = -1},
    }),
    RowName<RefusalCase>);

TEST_F(RuleConfigFeed, EngineReceivesWhatTheSdkWrote) {
    rec::SetSdkHook([](rec::SdkCall&, VKM::RuleConfigRecord* pRecord, int* pError) {
        pRecord->nRuleCount = 2;
        memset(pRecord->pBuffer, 0x11, 64);
        *pError = 0;
        return 0;
    });
    std::vector<uint8_t> bufferAtEngine;
    // The bytes are copied while the engine's call is still running, so the check does not depend
    // on the buffer outliving SetRuleConfig.
    rec::SetHandler("InputRuleConfig", [&](rec::Call&, void* pRecord, int) {
        const auto* cfg = static_cast<VKM::RuleConfigRecord*>(pRecord);
        const auto* p = static_cast<const uint8_t*>(cfg->pBuffer);
        bufferAtEngine.assign(p, p + 64);
        return -3;
    });
    EXPECT_EQ(Comp().SetRuleConfig(kPort, (std::string("\x02") + kRuleText).c_str(), 1), -3)
        << "a refusing engine's answer is the result";
    const auto calls = rec::CallsNamed("InputRuleConfig");
    ASSERT_EQ(calls.size(), 1u);
    int32_t nCount;
    // Reading the first four bytes gives the rule count only while nRuleCount stays the record's
    // first member.
    memcpy(&nCount, calls[0].data.data(), sizeof(nCount));
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(bufferAtEngine, std::vector<uint8_t>(64, 0x11));
}

TEST_F(RuleConfigFeed, TextTheSdkCannotParseStillReachesTheEngineOnce) {
    rec::SetSdkHook([](rec::SdkCall&, VKM::RuleConfigRecord*, int* pError) {
        *pError = 3;
        return -1;
    });
    rec::SetHandler("InputRuleConfig", [](rec::Call& call, void* pRecord, int) {
        const auto* cfg = static_cast<VKM::RuleConfigRecord*>(pRecord);
        const auto* p = static_cast<const uint8_t*>(cfg->pBuffer);
        // The result is appended to the recorded call itself, which is taken by reference, so it
        // comes back below as the last argument. Prefix 1 makes this a scan of 347776 bytes.
        call.args.push_back(std::all_of(p, p + cfg->nBufferSize, [](uint8_t b) { return b == 0; }));
        return 9;
    });
    EXPECT_EQ(Comp().SetRuleConfig(kPort, "\x01{not json", 1), 9);
    EXPECT_EQ(rec::SdkCalls().size(), 1u);
    const auto calls = rec::CallsNamed("InputRuleConfig");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.back(), 1) << "the buffer reaches the engine as the painter cleared it";
    VKM::RuleConfigRecord seen;
    memcpy(&seen, calls[0].data.data(), sizeof(seen));
    EXPECT_EQ(seen.nRuleCount, 0);
}

TEST_F(RuleConfigFeed, UnknownPortIsRefused) {
    EXPECT_EQ(Comp().SetRuleConfig(kPort + 1, "\x01{}", 1), -1);
    EXPECT_TRUE(rec::SdkCalls().empty());
    EXPECT_TRUE(rec::Calls().empty());
}

// A parse buffer that cannot be had is refused before either library is called. The address
// space is limited in a child process; the sanitizers reserve theirs up front, so they skip.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
// Limits the address space to what is in use plus 16 MB; false when that cannot be done.
bool LimitAddressSpace() {
    long nPages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld", &nPages) != 1) nPages = 0;
        fclose(f);
    }
    // The first number in statm is the process's total size in pages. The 16 MB added to it lets
    // small allocations succeed while the 42,776,448 bytes asked for below cannot fit.
    const rlim_t nLimit =
        static_cast<rlim_t>(nPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
    // The hard limit is lowered along with the soft one, so an unprivileged process cannot raise
    // it again.
    const rlimit lim{nLimit, nLimit};
    return nPages > 0 && setrlimit(RLIMIT_AS, &lim) == 0;
}
#endif

TEST_F(RuleConfigFeed, FailedAllocationIsRefusedWithoutLibraryCalls) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' address space reservation defeats the limit";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no per-process address-space limit to make the allocation fail";
#else
    // The threadsafe style runs the test binary afresh for the child, so it does not inherit a
    // fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 means the limit could not be set, 1 a wrong answer or a library call, and 0
    // success. Using _exit skips destructors and exit handlers, which might need memory the child
    // can no longer get.
    EXPECT_EXIT(
        {
            if (!LimitAddressSpace()) _exit(2);
            const int nResult = Comp().SetRuleConfig(kPort, kRuleText, 0);  // 42,776,448 bytes
            _exit(nResult == -1 && rec::SdkCalls().empty() && rec::Calls().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
