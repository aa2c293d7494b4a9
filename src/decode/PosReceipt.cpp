#include "decode/PosReceipt.h"

#include "decode/CrowdMap.h"
#include "engine/Engine.h"
#include "engine/EngineRecords.h"

namespace VKM::Decode {

// "Oty" is the header as the receipts have always shown it.
const char kReceiptHeaderEnglish[] = "Item                Unit Price     Oty                  Amount\n";
// 物品, 单价, 数量, 金额 in GBK, spaced to the same columns.
const char kReceiptHeaderChinese[] =
    "\xCE\xEF\xC6\xB7                \xB5\xA5\xBC\xDB     \xCA\xFD\xC1\xBF                  "
    "\xBD\xF0\xB6\xEE\n";
const char kReceiptSeparator[] = "==============================================================\n";

static_assert(sizeof(kReceiptHeaderEnglish) - 1 == 63 && sizeof(kReceiptHeaderChinese) - 1 == 56 &&
              sizeof(kReceiptSeparator) - 1 == 63);

namespace {

constexpr size_t kNameWidth = 20;
constexpr size_t kNamePiece = 19;
constexpr size_t kPriceWidth = 15;
constexpr size_t kQuantityWidth = 15;
constexpr size_t kAmountWidth = 12;

// An item's column text, by the library's string conversion where it has one (strings, numbers,
// booleans); a missing member, a null, an array or an object gives the empty text, and so does
// every column of an item that is not an object.
std::string Column(const Json::Value& item, const char* szName) {
    const Json::Value* p = Member(item, szName);
    if (!p || !(p->isString() || p->isNumeric() || p->isBool())) return std::string();
    return p->asString();
}

void Pad(std::string& strText, size_t nWidth, size_t nUsed) {
    if (nUsed < nWidth) strText.append(nWidth - nUsed, ' ');
}

void AppendRow(std::string& strText, const Json::Value& item) {
    const std::string strTempStr = Column(item, "Name");
    if (strTempStr.size() < kNameWidth) {
        strText += strTempStr;
        Pad(strText, kNameWidth, strTempStr.size());
    } else {
        const size_t nPieces = (strTempStr.size() + kNamePiece - 1) / kNamePiece;
        for (size_t i = 0; i < nPieces; ++i) {
            const std::string strCurrentRow = strTempStr.substr(i * kNamePiece, kNamePiece);
            strText += strCurrentRow;
            if (i + 1 < nPieces)
                strText += "-\n";
            else
                Pad(strText, kNameWidth, strCurrentRow.size());
        }
    }
    const std::string strPrice = Column(item, "Price");
    strText += strPrice;
    Pad(strText, kPriceWidth, strPrice.size());
    const std::string strQuantity = Column(item, "Quantity");
    strText += strQuantity;
    Pad(strText, kQuantityWidth, strQuantity.size());
    const std::string strAmount = Column(item, "Amount");
    Pad(strText, kAmountWidth, strAmount.size());
    strText += strAmount;
    strText += '\n';
}

// The first event, when the text is a valid event: "Event" a non-empty array whose element 0 is
// not null.
const Json::Value* FirstEvent(const Json::Value& root) {
    const Json::Value* pEvents = ArrayMember(root, "Event");
    if (!pEvents || pEvents->empty() || (*pEvents)[0u].isNull()) return nullptr;
    return &(*pEvents)[0u];
}

// "Action" and "Code" that are missing or not strings make no receipt.
bool IsReceipt(const Json::Value* pEvent) {
    return pEvent && StringMember(*pEvent, "Action") == "Pluse" &&
           StringMember(*pEvent, "Code") == "POSExchange";
}

}  // namespace

std::string FormatReceipt(const Json::Value& itemList, int nReceiptMode) {
    std::string strText = nReceiptMode == 1 ? kReceiptHeaderChinese : kReceiptHeaderEnglish;
    strText += kReceiptSeparator;
    if (itemList.isArray())
        for (Json::ArrayIndex i = 0; i < itemList.size(); ++i) AppendRow(strText, itemList[i]);
    strText += kReceiptSeparator;
    return strText;
}

void DecodeEventText(const PortSettings& settings, StatRegionTable& stuRegions, int nPort,
                     const TextBlock& text, int nFrameNumber) {
    Json::Value root;
    ParseJson(text.Text(), text.Text() + text.nTextLen, root);  // a failed parse leaves a null tree
    const Json::Value* pEvent = FirstEvent(root);
    bool bDrawn = false;
    if (IsReceipt(pEvent)) {
        if (!settings.m_bPosReceipt.load()) return;
        bDrawn = true;
        const Json::Value* pData = Member(*pEvent, "Data");
        if (pData && !pData->isNull()) {
            // An "ItemList" that is missing or not an array is an empty list: the receipt has
            // nothing to show, and is swallowed like one whose list is empty.
            const Json::Value* pItems = ArrayMember(*pData, "ItemList");
            if (!pItems || pItems->empty()) return;
            const std::string strText = FormatReceipt(*pItems, settings.m_nPosReceiptMode.load());
            EngineTextItem stuText =
                MakeEngineText(strText.c_str(), 15, 40, 36, settings.m_clrPosReceipt.load());
            AddEngineText(nPort, &stuText, 1);
        }
    }
    CaptureCrowdRegions(stuRegions, root);
    if (!bDrawn) InputData(nPort, text.Text(), text.nLen, nFrameNumber);
}

}  // namespace VKM::Decode
