// Crowd maps: the regions of "CrowdDistriMap" rules are kept in the port's region table, and each
// count record becomes one label per region at its anchor and a total label in the corner,
// drawn by the engine, before the client is told that a crowd map has arrived.
#pragma once

#include <json/value.h>

#include <string>

#include "olvane/Records.h"
#include "painter/PortSettings.h"

namespace VKM::Decode {

// The region table of a "PeopleStatRegions" array: the first point (as received) and name of
// each of its first eight regions, up to the first region without a polygon.
StatRegionTable ReadStatRegions(const Json::Value& regions);

// Fills the port's region table from the "CrowdDistriMap" rules of a parsed rule text (anchors
// as received, not scaled); the last such rule wins.
void CaptureCrowdRegions(StatRegionTable& stuRegions, const Json::Value& root);

// A kind-16 count record of nLen bytes at pData: the labels go to the engine in the receipt
// colour when the table has one region per count. True, with info filled, when the client is to
// be told next (every record long enough for its grid).
bool HandleCrowdCounts(const PortSettings& settings, const StatRegionTable& stuRegions, int nPort,
                       const void* pData, int nLen, CrowdMapInfo& info);

// Converts srcLen bytes of UTF-8 at src to the ANSI code page into dst. It writes at most
// dstSize - 1 bytes, so a zero-filled buffer stays terminated, and shortens a longer result
// after its last whole character; invalid UTF-8 converts to nothing. -1 when src or dst is
// null, else 0 (also when nothing was converted; dst is then unchanged).
int Utf8ToAnsi(char* dst, int dstSize, const char* src, int srcLen);

// szLabel (converted from UTF-8 and followed by 人数 when bConvert) and ≈nValue.
std::string FormatCountLabel(const char* szLabel, int nValue, bool bConvert);

}  // namespace VKM::Decode
