// Point-of-sale receipts: an event text whose first event is a "Pluse" "POSExchange" is laid out
// as a fixed-width receipt (name, unit price, quantity, amount) and drawn by the engine as one
// text in the receipt colour, instead of being handed on as text.
#pragma once

#include <json/value.h>

#include <string>

#include "decode/JsonText.h"
#include "painter/PortSettings.h"

namespace VKM::Decode {

// The header lines: English for any receipt mode but 1, which selects the Chinese one (GBK).
extern const char kReceiptHeaderEnglish[];
extern const char kReceiptHeaderChinese[];
extern const char kReceiptSeparator[];

// The whole receipt for the items of an "ItemList" array: header, separator, one row per item,
// separator.
std::string FormatReceipt(const Json::Value& itemList, int nReceiptMode);

// The kind-5 text on a port without a scale mode: drawn as a receipt, or handed to the engine
// as received; crowd map rules in it are captured either way, unless the receipt swallows it.
void DecodeEventText(const PortSettings& settings, StatRegionTable& stuRegions, int nPort,
                     const TextBlock& text, int nFrameNumber);

}  // namespace VKM::Decode
