// Point-of-sale receipts on a port without a scale mode: the layout, both headers, the text
// item, and which texts are swallowed, drawn or handed on.
#include "decode/DecodeFixture.h"
#include "support/NamedRows.h"

namespace decode_test {
namespace {

// Receipt texts are built from nested JSON pieces, fed as kind-5 blocks, and compared with the
// layout expected byte by byte or with the engine call they should lead to. The builders wrap one
// another: an item list goes into a receipt event, the event into an event list, and that into a
// text which also carries a crowd map rule. Whether that rule's region lands in the painter's
// table shows if a text got as far as the capture. The padding is written out as blanks, so each
// expected string shows its column widths.
std::string Blanks(size_t n) {
    return std::string(n, ' ');
}

// The header has 4 + 16 + 10 + 5 + 3 + 18 + 6 bytes and a newline, 63 in all. Its labels do not
// sit on the row's column edges, so it can't be built from the column widths.
const std::string kEnglishHeader =
    "Item" + Blanks(16) + "Unit Price" + Blanks(5) + "Oty" + Blanks(18) + "Amount\n";
// Each label is four bytes here and the gaps are those of the English header, which makes 4 + 16 +
// 4 + 5 + 4 + 18 + 4 and a newline, 56 bytes.
const std::string kChineseHeader = "\xCE\xEF\xC6\xB7" + Blanks(16) + "\xB5\xA5\xBC\xDB" + Blanks(5) +
                                   "\xCA\xFD\xC1\xBF" + Blanks(18) + "\xBD\xF0\xB6\xEE\n";
// The line is as wide as a row whose fields all fit: 20 + 15 + 15 + 12 = 62.
const std::string kSeparator = std::string(62, '=') + "\n";

// A crowd map rule that travels with the texts below, to show whether the capture ran.
const char kCrowdRule[] =
    R"("VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[{"Name":"Z","Region":[[16,16]]}]}}])";

// strEvents is put in as raw JSON and not as a quoted string, so a case can make "Event" an object
// or any other type.
std::string EventText(const std::string& strEvents) {
    return R"({"Event":)" + strEvents + "," + kCrowdRule + "}";
}
// strData is raw JSON as well, which lets the cases pass null or a string as "Data".
std::string ReceiptEvent(const std::string& strData) {
    return R"({"Action":"Pluse","Code":"POSExchange","Data":)" + strData + "}";
}
std::string ReceiptText(const std::string& strItems) {
    return EventText("[" + ReceiptEvent(R"({"ItemList":)" + strItems + "}") + "]");
}

class PosReceiptTest : public DecodeTest {
protected:
    // The receipt text drawn for the text, or nothing when none was.
    std::string DrawnReceipt(const std::string& strText) {
        // Without the reset a second call in the same test would return the first call's receipt.
        rec::Reset();
        FeedText(strText, true);
        const std::vector<rec::Call> texts = rec::CallsNamed("AddEngineText");
        // Giving back an empty string lets the caller's comparison fail with both texts shown,
        // where indexing an empty list would crash.
        if (texts.empty() || texts[0].texts.empty()) return std::string();
        return texts[0].texts[0].text;
    }
};

struct PosReceiptRowsRow {
    const char* what;
    std::string strItem;  // one "ItemList" element
    std::string strRow;   // the row it gives
};

class PosReceiptRows : public PosReceiptTest, public ::testing::WithParamInterface<PosReceiptRowsRow> {};

// A row has the name in 20 bytes, price and quantity in 15 each, all padded on the right, and the
// amount in 12, padded on the left. The expected text is the header, a separator, the row and a
// second separator.
TEST_P(PosReceiptRows, FollowTheColumnWidthsInBytes) {
    const PosReceiptRowsRow& c = GetParam();
    EXPECT_EQ(DrawnReceipt(ReceiptText("[" + c.strItem + "]")),
              kEnglishHeader + kSeparator + c.strRow + kSeparator);
    EXPECT_EQ(kEnglishHeader.size(), 63u);
    EXPECT_EQ(kChineseHeader.size(), 56u);
}

// "Milk" takes 4 + 16 bytes, "1.20" 4 + 11, "2" 1 + 14 and "2.40" 8 + 4, together 62. A name of 20
// bytes or more is broken after each 19 with a hyphen and a newline, and its last piece is padded
// to 20: 39 bytes give 19, 19 and 1. The other fields are not cut, so a 16-byte price moves the
// rest of the row one byte to the right.
INSTANTIATE_TEST_SUITE_P(
    Items, PosReceiptRows,
    ::testing::ValuesIn(std::vector<PosReceiptRowsRow>{
        {"the Milk row", R"({"Name":"Milk","Price":"1.20","Quantity":"2","Amount":"2.40"})",
         "Milk" + Blanks(16) + "1.20" + Blanks(11) + "2" + Blanks(14) + Blanks(8) + "2.40\n"},
        {"a 19-byte name", R"({"Name":"abcdefghijklmnopqrs"})",
         "abcdefghijklmnopqrs" + Blanks(1) + Blanks(15) + Blanks(15) + Blanks(12) + "\n"},
        {"a 20-byte name", R"({"Name":"abcdefghijklmnopqrst","Amount":"1"})",
         "abcdefghijklmnopqrs-\nt" + Blanks(19) + Blanks(30) + Blanks(11) + "1\n"},
        {"a 38-byte name", R"({"Name":"abcdefghijklmnopqrsABCDEFGHIJKLMNOPQRS"})",
         "abcdefghijklmnopqrs-\nABCDEFGHIJKLMNOPQRS" + Blanks(1) + Blanks(42) + "\n"},
        {"a 39-byte name", R"({"Name":"abcdefghijklmnopqrsABCDEFGHIJKLMNOPQRS9"})",
         "abcdefghijklmnopqrs-\nABCDEFGHIJKLMNOPQRS-\n9" + Blanks(19) + Blanks(42) + "\n"},
        {"a 15-byte price", R"({"Name":"x","Price":"123456789012345","Quantity":"3"})",
         "x" + Blanks(19) + "123456789012345" + "3" + Blanks(14) + Blanks(12) + "\n"},
        {"a 16-byte price", R"({"Price":"1234567890123456","Quantity":"3"})",
         Blanks(20) + "1234567890123456" + "3" + Blanks(14) + Blanks(12) + "\n"},
        {"a 15-byte quantity", R"({"Quantity":"123456789012345","Amount":"7"})",
         Blanks(35) + "123456789012345" + Blanks(11) + "7\n"},
        {"a 12-byte amount", R"({"Amount":"123456789012"})", Blanks(50) + "123456789012\n"},
        {"a 13-byte amount", R"({"Amount":"1234567890123"})", Blanks(50) + "1234567890123\n"},
        {"multibyte names count bytes", "{\"Name\":\"\xE7\x89\x9B\xE5\xA5\xB6\"}",
         "\xE7\x89\x9B\xE5\xA5\xB6" + Blanks(14) + Blanks(42) + "\n"},
        {"numbers and booleans by the string conversion",
         R"({"Name":true,"Price":1.5,"Quantity":2,"Amount":-3})",
         "true" + Blanks(16) + "1.5" + Blanks(12) + "2" + Blanks(14) + Blanks(10) + "-3\n"},
        {"missing, null, array and object members are empty",
         R"({"Name":null,"Price":[1],"Quantity":{"a":1}})", Blanks(62) + "\n"},
        {"an item that is no object", R"("Milk")", Blanks(62) + "\n"},
    }),
    RowName<PosReceiptRowsRow>);

TEST_F(PosReceiptTest, ReceiptModeOneSelectsTheChineseHeader) {
    const std::string strItems =
        R"([{"Name":"Milk","Price":"1.20","Quantity":"2","Amount":"2.40"},{"Name":"Tea"}])";
    // Tea has a name only, so its other three columns are blank: 15 + 15 + 12 = 42.
    const std::string strRows = "Milk" + Blanks(16) + "1.20" + Blanks(11) + "2" + Blanks(14) + Blanks(8) +
                                "2.40\n" + "Tea" + Blanks(17) + Blanks(42) + "\n";
    // Of these modes only 1 gives the Chinese header. Unknown and negative values fall back to the
    // English one, and the rows stay the same.
    for (int nMode : {0, 1, 2, -1, 100}) {
        SCOPED_TRACE(nMode);
        m_paint.Settings().m_nPosReceiptMode = nMode;
        EXPECT_EQ(DrawnReceipt(ReceiptText(strItems)),
                  (nMode == 1 ? kChineseHeader : kEnglishHeader) + kSeparator + strRows + kSeparator);
    }
}

TEST_F(PosReceiptTest, TheReceiptIsOneTextItemInTheReceiptColour) {
    // A Windows colour value keeps red in its lowest byte, so 0x00332211 splits into red 0x11,
    // green 0x22 and blue 0x33. Three different values reveal swapped channels.
    m_paint.Settings().m_clrPosReceipt = 0x00332211;
    FeedText(ReceiptText(R"([{"Name":"Milk"}])"));
    const std::vector<rec::Call> data = DataCalls();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, "AddEngineText");
    EXPECT_EQ(data[0].port, kPort);
    EXPECT_EQ(data[0].args, (std::vector<long long>{1}));
    ASSERT_EQ(data[0].texts.size(), 1u);
    const rec::TextCopy& t = data[0].texts[0];
    EXPECT_EQ(t.x, 15);
    EXPECT_EQ(t.y, 40);
    EXPECT_EQ(t.size, 36);
    EXPECT_EQ(t.red, 0x11);
    EXPECT_EQ(t.green, 0x22);
    EXPECT_EQ(t.blue, 0x33);
    EXPECT_EQ(t.reserved, 0);

    // The default colour is red.
    VKM::CIvsPaint fresh(kPort);
    // A second painter is needed because the colour of the fixture's painter was changed above.
    // The reset after Open leaves only the calls that the text causes.
    fresh.Open(nullptr, kPort, &m_player, 0);
    rec::Reset();
    const std::string strText = ReceiptText(R"([{"Name":"Milk"}])");
    // The callback takes a pointer to writable data, hence the cast. The length leaves out the
    // NUL.
    VKM::Callbacks::DataCallback(const_cast<char*>(strText.c_str()), 5, static_cast<int>(strText.size()), 0,
                                 nullptr, fresh.GetContext());
    const std::vector<rec::Call> texts = rec::CallsNamed("AddEngineText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::vector<int>({texts[0].texts[0].red, texts[0].texts[0].green, texts[0].texts[0].blue}),
              std::vector<int>({255, 0, 0}));
}

// Swallowed means that no data call follows the hold times. Handed on means that the engine gets
// the text through InputData.
enum Outcome { kDrawn, kSwallowed, kHandedOn };

struct PosReceiptTextsRow {
    const char* what;
    std::string strText;
    Outcome outcome;
    bool bCaptured;  // whether the crowd map rule of the text reached the region table
    bool bReceiptsOn = true;
};

class PosReceiptTexts : public PosReceiptTest, public ::testing::WithParamInterface<PosReceiptTextsRow> {};

// Every text runs with and without its NUL counted, and the outcome must be the same. When it is
// handed on, the engine gets exactly the bytes that were counted.
TEST_P(PosReceiptTexts, AreDrawnSwallowedOrHandedOn) {
    const PosReceiptTextsRow& c = GetParam();
    for (bool bCountNul : {false, true}) {
        SCOPED_TRACE(bCountNul ? "NUL counted" : "NUL not counted");
        rec::Reset();
        // The table outlives a text, so a region captured in the first round would otherwise count
        // for the second.
        m_paint.StatRegions() = VKM::StatRegionTable{};
        m_paint.Settings().m_bPosReceipt = c.bReceiptsOn;
        FeedText(c.strText, bCountNul);
        const std::vector<rec::Call> data = DataCalls();
        switch (c.outcome) {
            case kDrawn:
                ASSERT_EQ(data.size(), 1u);
                EXPECT_EQ(data[0].name, "AddEngineText");
                break;
            case kSwallowed:
                EXPECT_TRUE(data.empty());
                break;
            case kHandedOn:
                ASSERT_EQ(data.size(), 1u);
                EXPECT_EQ(data[0].name, "InputData");
                EXPECT_EQ(data[0].text, c.strText + (bCountNul ? std::string(1, '\0') : std::string()));
                EXPECT_EQ(data[0].args,
                          (std::vector<long long>{static_cast<long long>(data[0].text.size()), 77}));
                break;
        }
        // The rule in each text has a single region, so the count is 1 if the capture ran and 0 if
        // not.
        EXPECT_EQ(m_paint.StatRegions().nCount, c.bCaptured ? 1 : 0);
    }
}

// Only the first event decides, and it must be an object with the action "Pluse" and the code
// "POSExchange". Otherwise the text is handed on, even if a receipt comes second. A matching text
// is drawn or swallowed but does not reach the engine as text. When a receipt is swallowed, the
// rule is captured if "Data" is missing or null, and not captured if "Data" holds something else.
// A text that does not parse is handed on without a capture.
INSTANTIATE_TEST_SUITE_P(
    Texts, PosReceiptTexts,
    ::testing::ValuesIn(std::vector<PosReceiptTextsRow>{
        {"a receipt", ReceiptText(R"([{"Name":"Milk"}])"), kDrawn, true},
        {"receipts switched off", ReceiptText(R"([{"Name":"Milk"}])"), kSwallowed, false, false},
        {"an empty item list", ReceiptText("[]"), kSwallowed, false},
        {"an item list that is no array", ReceiptText(R"({"Name":"Milk"})"), kSwallowed, false},
        {"no item list", EventText("[" + ReceiptEvent("{}") + "]"), kSwallowed, false},
        {"Data that is no object", EventText("[" + ReceiptEvent(R"("x")") + "]"), kSwallowed, false},
        {"null Data", EventText("[" + ReceiptEvent("null") + "]"), kSwallowed, true},
        {"no Data", EventText(R"([{"Action":"Pluse","Code":"POSExchange"}])"), kSwallowed, true},
        {"another action", EventText(R"([{"Action":"Start","Code":"POSExchange","Data":{"ItemList":[{}]}}])"),
         kHandedOn, true},
        {"another code", EventText(R"([{"Action":"Pluse","Code":"CrossLine","Data":{"ItemList":[{}]}}])"),
         kHandedOn, true},
        {"an action that is no string",
         EventText(R"([{"Action":1,"Code":"POSExchange","Data":{"ItemList":[{}]}}])"), kHandedOn, true},
        {"no events", EventText("[]"), kHandedOn, true},
        {"a null first event", EventText("[null," + ReceiptEvent(R"({"ItemList":[{}]})") + "]"), kHandedOn,
         true},
        {"a first event that is no object", EventText(R"(["Pluse"])"), kHandedOn, true},
        {"Event that is no array", EventText(ReceiptEvent(R"({"ItemList":[{}]})")), kHandedOn, true},
        {"a receipt second",
         EventText(R"([{"Action":"Start"},)" + ReceiptEvent(R"({"ItemList":[{}]})") + "]"), kHandedOn, true},
        {"a receipt first", EventText("[" + ReceiptEvent(R"({"ItemList":[{}]})") + R"(,{"Action":"Start"}])"),
         kDrawn, true},
        {"a text that does not parse", "{\"Event\":[" + ReceiptEvent(R"({"ItemList":[{}]})"), kHandedOn,
         false},
    }),
    RowName<PosReceiptTextsRow>);

// The same kind of event is drawn as a receipt in mode 0, so the scale mode alone changes the
// outcome here.
TEST_F(PosReceiptTest, WithAScaleModeAReceiptGoesToTheEngineAsText) {
    m_paint.Settings().m_nScaleMode = 1;
    // The text is put together without the crowd map rule. It therefore holds no coordinates, and
    // the engine must get it byte for byte.
    const std::string strText = R"({"Event":[)" + ReceiptEvent(R"({"ItemList":[{"Name":"Milk"}]})") + "]}";
    FeedText(strText);
    const std::vector<rec::Call> data = DataCalls();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].name, "InputData");
    EXPECT_EQ(data[0].text, strText);
}

}  // namespace
}  // namespace decode_test
