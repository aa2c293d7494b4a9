#include "decode/CrowdMap.h"

#include <climits>
#include <cstring>
#include <vector>

#include "base/DStr.h"
#include "decode/JsonText.h"
#include "engine/Engine.h"
#include "engine/EngineRecords.h"
#include "olvane/Records.h"
#include "win32/codepage.h"

namespace VKM::Decode {

namespace {

// GBK bytes of the labels' fixed parts.
constexpr char kPeopleLabel[] = "\xC8\xCB\xCA\xFD";         // 人数
constexpr char kTotalLabel[] = "\xD7\xDC\xC8\xCB\xCA\xFD";  // 总人数

constexpr int kLabelSize = 36;

bool IsHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

uint16_t ReadU16(const uint8_t* p, size_t nOffset) {
    return static_cast<uint16_t>(p[nOffset] | (p[nOffset + 1] << 8));
}

}  // namespace

StatRegionTable ReadStatRegions(const Json::Value& regions) {
    StatRegionTable stuInfo;
    for (Json::ArrayIndex r = 0; r < regions.size() && stuInfo.nCount < 8; ++r) {
        const Json::Value& region = regions[r];
        // A region without a "Region" array has no polygon and ends the walk, as a null one does.
        const Json::Value* pPolygon = ArrayMember(region, "Region");
        if (!pPolygon) break;
        // A first point without two numbers anchors at (0, 0), where a missing one would.
        POINT pt{0, 0};
        int x = 0, y = 0;
        if (!pPolygon->empty() && ReadPoint((*pPolygon)[0u], x, y)) pt = {x, y};
        stuInfo.ptAnchor[stuInfo.nCount] = pt;
        // A "Name" that is missing or not a string gives an unnamed region.
        stuInfo.strName[stuInfo.nCount] = StringMember(region, "Name");
        ++stuInfo.nCount;
    }
    return stuInfo;
}

void CaptureCrowdRegions(StatRegionTable& stuRegions, const Json::Value& root) {
    const Json::Value* pRules = ArrayMember(root, "VideoAnalyseRule");
    if (!pRules) return;
    for (Json::ArrayIndex j = 0; j < pRules->size(); ++j) {
        const Json::Value& rule = (*pRules)[j];
        if (StringMember(rule, "Class") != "CrowdDistriMap") continue;
        const Json::Value* pConfig = Member(rule, "Config");
        const Json::Value* pRegions = pConfig ? ArrayMember(*pConfig, "PeopleStatRegions") : nullptr;
        if (pRegions) stuRegions = ReadStatRegions(*pRegions);
    }
}

bool HandleCrowdCounts(const PortSettings& settings, const StatRegionTable& stuRegions, int nPort,
                       const void* pData, int nLen, CrowdMapInfo& info) {
    const auto* p = static_cast<const uint8_t*>(pData);
    // Each check keeps the next read inside the block; the sizes are formed in 64 bits, where
    // the grid product of two 16-bit values cannot overflow.
    const long long nBytes = nLen;
    if (nBytes <= 16) return false;
    const long long nRegions = ReadU16(p, 10);
    if (nBytes <= 2 * nRegions + 16) return false;
    const size_t nGridAt = 12 + 2 * static_cast<size_t>(nRegions);
    const int nGridDim1 = ReadU16(p, nGridAt);
    const int nGridDim2 = ReadU16(p, nGridAt + 2);
    if (nBytes < 2 * nRegions + 16 + static_cast<long long>(nGridDim1) * nGridDim2) return false;

    const StatRegionTable& stuRuleInfo = stuRegions;
    if (stuRuleInfo.nCount == nRegions && nRegions > 0) {
        const int n = static_cast<int>(nRegions);
        const COLORREF clr = settings.m_clrPosReceipt.load();
        std::vector<std::string> vecTexts(n + 1);
        std::vector<EngineTextItem> vecItems(n + 1);
        for (int i = 0; i < n; ++i) {
            vecTexts[i] = FormatCountLabel(stuRuleInfo.strName[i].c_str(), ReadU16(p, 12 + 2 * i), true);
            const POINT& pt = stuRuleInfo.ptAnchor[i];
            vecItems[i] = MakeEngineText(vecTexts[i].c_str(), pt.x / 8 + 5, pt.y / 8 + 25, kLabelSize, clr);
        }
        vecTexts[n] = FormatCountLabel(kTotalLabel, ReadU16(p, 8), false);
        vecItems[n] = MakeEngineText(vecTexts[n].c_str(), 10, 10, kLabelSize, clr);
        AddEngineText(nPort, vecItems.data(), n + 1);
    }

    info.nGridDim1 = nGridDim1;
    info.nGridDim2 = nGridDim2;
    info.pData = pData;
    return true;
}

int Utf8ToAnsi(char* dst, int dstSize, const char* src, int srcLen) {
    if (!src || !dst) return -1;
    if (srcLen <= 0 || dstSize <= 1) return 0;
    // UTF-8 never needs more UTF-16 units than it has bytes.
    std::vector<WCHAR> vecUnits(static_cast<size_t>(srcLen));
    const int nUnits =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, src, srcLen, vecUnits.data(), srcLen);
    if (nUnits <= 0) return 0;

    // One byte stays free for the terminator of the caller's zero-filled buffer. A longer
    // result keeps its leading whole characters: code points are counted until the next would
    // not fit (at most dstSize of them, as each takes a byte or more).
    const int nLimit = dstSize - 1;
    int nTake = nUnits;
    const int nNeed = WideCharToMultiByte(CP_ACP, 0, vecUnits.data(), nUnits, nullptr, 0, nullptr, nullptr);
    if (nNeed <= 0) return 0;
    if (nNeed > nLimit) {
        int nUsed = 0;
        nTake = 0;
        while (nTake < nUnits) {
            const int nStep = IsHighSurrogate(vecUnits[nTake]) && nTake + 1 < nUnits ? 2 : 1;
            const int nChar =
                WideCharToMultiByte(CP_ACP, 0, vecUnits.data() + nTake, nStep, nullptr, 0, nullptr, nullptr);
            if (nChar <= 0 || nUsed + nChar > nLimit) break;
            nUsed += nChar;
            nTake += nStep;
        }
    }
    if (nTake > 0) WideCharToMultiByte(CP_ACP, 0, vecUnits.data(), nTake, dst, nLimit, nullptr, nullptr);
    return 0;
}

std::string FormatCountLabel(const char* szLabel, int nValue, bool bConvert) {
    std::string strText;
    if (bConvert) {
        char szName[1024] = {};
        if (szLabel) Utf8ToAnsi(szName, sizeof(szName), szLabel, static_cast<int>(strnlen(szLabel, INT_MAX)));
        strText = szName;
        strText += kPeopleLabel;
    } else if (szLabel) {
        strText = szLabel;
    }
    char szCount[64] = {};
    DStr::sprintf_x(szCount, sizeof(szCount), "\xA1\xD6%d", nValue);
    strText += szCount;
    return strText;
}

}  // namespace VKM::Decode
