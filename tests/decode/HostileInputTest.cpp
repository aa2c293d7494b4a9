// Hostile blocks: wrong JSON types everywhere, deep nesting, huge numbers, invalid UTF-8,
// truncated and random records. A type the decoders did not check would throw inside the
// callback and lose the text, so each case checks what reached the engine.
#include <algorithm>
#include <random>

#include "decode/DecodeFixture.h"

namespace decode_test {
namespace {

// Malformed and random blocks are fed to one painter, and the tests check that the engine still
// gets well-formed calls and that the region count stays from 0 to 8. Nest builds the deep texts
// by repeating the opening and closing parts around an inner one: "[", "1", "]" at depth 3 give
// [[[1]]]. The list of texts serves two tests, one that feeds all of them in three scale modes and
// one that picks a single text by its bytes. The last test makes its own blocks from a seeded
// generator.
std::string Nest(const std::string& strOpen, const std::string& strInner, const std::string& strClose,
                 int nDepth) {
    std::string s;
    for (int i = 0; i < nDepth; ++i) s += strOpen;
    s += strInner;
    for (int i = 0; i < nDepth; ++i) s += strClose;
    return s;
}

std::vector<std::string> HostileTexts() {
    return {
        "5",
        "\"s\"",
        "null",
        "true",
        "[]",
        "[1,\"a\",null]",
        "{}",
        "-",
        "{\"a\":",
        "\xFF",
        R"({"Event":5})",
        R"({"Event":"x"})",
        R"({"Event":{"0":{"Action":"Pluse"}}})",
        R"({"Event":[5]})",
        R"({"Event":[[1]]})",
        R"({"Event":[{"Action":{},"Code":[]}]})",
        R"({"Event":[{"Action":"Pluse","Code":5}]})",
        R"({"Event":[{"Action":"Pluse","Code":"POSExchang"}]})",
        R"({"VideoAnalyseRule":5})",
        R"({"VideoAnalyseRule":"x"})",
        R"({"VideoAnalyseRule":{"Config":{}}})",
        R"({"VideoAnalyseRule":[5,"x",[1],{"Config":5},{"Config":"x"},{"Config":[1]},{"Config":null},)"
        R"({"Config":{"DetectRegion":5,"Direction":"x","DetectLine":{"a":1},"PeopleStatRegions":5}}]})",
        R"({"VideoAnalyseRule":[{"Class":5,"Config":{"PeopleStatRegions":[{"Region":[[1,1]]},5]}},)"
        R"({"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[{"Region":[[1,1]]},5,"x",[1],{"Region":5}]}}]})",
        R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[)"
        R"({"Name":{},"Region":[5,"x",[{}],[[1]],[1e308,1e308],[-1e308,5],[null,null]]},)"
        R"({"Name":null,"Region":{"0":[1,2]}}]}}]})",
        R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":[[18446744073709551615,-9223372036854775808],)"
        R"([1e308,-1e308],[2147483648,-2147483649],[5e-324,1],[-0.0,0.99999]]}}]})",
        R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[1,2]],"DetectLine":"x"}}],"VideoAnalyseRule":[]})",
        R"({"Vid\u0000eoAnalyseRule":[{"Config":{"DetectLine":[[1,2]]}}],"\u0000":1})",
        "{\"Event\":[{\"Action\":\"\xFF\xFE\",\"Code\":\"\xC3\"}],\"VideoAnalyseRule\":[{\"Class\":"
        "\"CrowdDistriMap\","
        "\"Config\":{\"PeopleStatRegions\":[{\"Name\":\"\xED\xA0\x80\xF8\x88\x80\x80\x80\",\"Region\":[[1,2]]"
        "}]}}]}",
        R"({"VideoAnalyseRule":[{"Config":)" + Nest(R"({"a":)", "1", "}", 200000) + "}]}",
        R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":)" + Nest("[", "1", "]", 200000) + "}}]}",
        R"({"Event":[)" + Nest(R"({"Action":[)", "", "]}", 100000) + "]}",
        R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":)" + Nest("[", "", "]", 60) + "}}]}",
    };
}

TEST_F(DecodeTest, HostileTextsReachTheEngineOnceAndUnharmed) {
    for (int nScaleMode : {0, 1, 2}) {
        for (const std::string& strText : HostileTexts()) {
            // The trace is cut to 80 characters because the nested texts run to hundreds of
            // thousands.
            SCOPED_TRACE(::testing::Message() << "mode " << nScaleMode << ": " << strText.substr(0, 80));
            m_paint.Settings().m_nScaleMode = nScaleMode;
            rec::Reset();
            FeedText(strText, true);
            const std::vector<rec::Call> data = DataCalls();
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].name, "InputData");
            // Only mode 0 promises the text unchanged, with the NUL that FeedText counted. In the
            // other modes the length argument is checked against the text the engine received.
            if (nScaleMode == 0) {
                EXPECT_EQ(data[0].text, strText + std::string(1, '\0'));
            }
            EXPECT_EQ(data[0].args[0], static_cast<long long>(data[0].text.size()));
            EXPECT_LE(m_paint.StatRegions().nCount, 8);
            EXPECT_GE(m_paint.StatRegions().nCount, 0);
        }
    }
}

TEST_F(DecodeTest, HostileRegionNamesStillGiveLabels) {
    // The last hostile text with a region name in invalid UTF-8 leaves one region in the table.
    const std::vector<std::string> texts = HostileTexts();
    const auto it = std::find_if(texts.begin(), texts.end(), [](const std::string& s) {
        return s.find("\xED\xA0\x80") != std::string::npos;
    });
    // The iterator is dereferenced next, so a list without that text has to end the test here.
    ASSERT_NE(it, texts.end());
    FeedText(*it);
    ASSERT_EQ(m_paint.StatRegions().nCount, 1);
    rec::Reset();
    // Just three 16-bit values in the record are not zero. Feed copies it into a buffer of exactly
    // 19 bytes, so a read past the end is caught.
    std::vector<uint8_t> block(19, 0);
    PutU16(block, 8, 4);
    PutU16(block, 10, 1);
    PutU16(block, 12, 4);
    Feed(block.data(), block.size(), 16);
    const std::vector<rec::Call> texts16 = rec::CallsNamed("AddEngineText");
    ASSERT_EQ(texts16.size(), 1u);
    ASSERT_EQ(texts16[0].texts.size(), 2u);
    // The literal is split before the 4 because a hex escape takes every hex digit that follows
    // it: \xD64 would be one escape and not a byte and a digit.
    EXPECT_EQ(texts16[0].texts[0].text,
              "\xC8\xCB\xCA\xFD\xA1\xD6"
              "4");
}

// Random blocks of every kind, each in a buffer of exactly its length: the sanitizers catch a
// read or write outside it, and whatever reaches the engine keeps its shape.
TEST_F(DecodeTest, RandomBlocksOfEveryKindStayInsideTheirBuffers) {
    // The seed is constant and the generator's sequence is set by the C++ standard, so a failing
    // block number from the trace can be run again.
    std::mt19937 rng(20240611);
    const std::string seeds[] = {
        R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[{"Name":"Milk","Price":"1.20",)"
        R"("Quantity":"2","Amount":"2.40"}]}}]})",
        R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"DetectRegion":[[1,2],[3,4]],)"
        R"("PeopleStatRegions":[{"Name":"A","Region":[[800,1600]]},{"Name":"B","Region":[[8,8]]}]}}]})",
    };
    const int kinds[] = {3, 5, 6, 7, 16, 0, -1};
    // The painter is kept through all the blocks, so a count record may meet regions that an
    // earlier text left in the table.
    for (int i = 0; i < 4000; ++i) {
        const int nType = kinds[rng() % std::size(kinds)];
        m_paint.Settings().m_nScaleMode = static_cast<int>(rng() % 3);
        m_paint.Settings().m_nPosReceiptMode = static_cast<int>(rng() % 2);
        std::vector<uint8_t> block;
        // About half of the kind-5 blocks start from a valid text, get up to three bytes
        // overwritten and are then cut to a random length, possibly 0 or the full size. The
        // overwriting must come before the cut, as it takes a remainder by the block's size.
        if (nType == 5 && rng() % 2) {
            const std::string& s = seeds[rng() % std::size(seeds)];
            block.assign(s.begin(), s.end());
            for (int flips = static_cast<int>(rng() % 4); flips > 0; --flips)
                block[rng() % block.size()] = static_cast<uint8_t>(rng());
            block.resize(rng() % (block.size() + 1));
        } else {
            block.resize(rng() % 600);
            // Three bytes in four are from 0 to 3 and the rest take any value, so many 16-bit
            // fields come out small instead of spreading over the whole range.
            for (uint8_t& b : block) b = static_cast<uint8_t>(rng() % 4 ? rng() % 4 : rng());
        }
        SCOPED_TRACE(::testing::Message()
                     << "block " << i << ", kind " << nType << ", " << block.size() << " bytes");
        rec::Reset();
        Feed(block.data(), block.size(), nType);
        const std::vector<rec::Call> data = DataCalls();
        // A block may be dropped without a data call, but it must not cause two.
        ASSERT_LE(data.size(), 1u);
        for (const rec::Call& call : data) {
            if (call.name == "AddEngineText") {
                EXPECT_GE(call.args[0], 1);
                // A receipt is always one text item. A count record may give several, up to nine.
                EXPECT_LE(call.args[0], nType == 16 ? 9 : 1);
            } else if (call.name == "InputData") {
                EXPECT_EQ(nType, 5);
                EXPECT_EQ(call.args[0], static_cast<long long>(call.text.size()));
            } else {
                EXPECT_TRUE(call.name == "InputBinaryData" || call.name == "InputKindData") << call.name;
                // The object kinds pass the block's length on unchanged, even when it is no whole
                // number of records.
                EXPECT_EQ(call.args[1], static_cast<long long>(block.size()));
            }
        }
        // This stands outside the loop over the calls, so that the table is checked even when a
        // block reached no engine call.
        ASSERT_GE(m_paint.StatRegions().nCount, 0);
        ASSERT_LE(m_paint.StatRegions().nCount, 8);
    }
}

}  // namespace
}  // namespace decode_test
