// The client's records and the binary blocks of a scenario, read from JSON: labels, lines,
// polylines, icon placements and paths, object records, and base64 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "JsonMembers.h"
#include "olvane/Records.h"
#include "scenario/Packing.h"

namespace scenario {

// Base64 text, decoded; no longer than a data block may be.
std::vector<uint8_t> ToBytes(const Json::Value& v, const std::string& path);

VKM::TextInfo ToTextInfo(const Json::Value& v, const std::string& path);
std::vector<VKM::LineInfo> ToLines(const Json::Value& v, const std::string& path);
std::vector<VKM::PolylineInfo> ToPolylines(const Json::Value& v, const std::string& path);
std::vector<VKM::ImageInfo> ToImages(const Json::Value& v, const std::string& path);
// Image file paths, each relative one resolved against strBaseDir (the scenario's folder).
std::vector<std::string> ToPaths(const Json::Value& v, const std::string& path,
                                 const std::string& strBaseDir);
// An object record as the engine reads it (docs/engine.md): id, type and flags in the first
// 12 bytes; group 0 the box, group 1 the point its track follows; or any group given whole.
ObjectRecordFields ToObjectRecord(const Json::Value& v, const std::string& path);

}  // namespace scenario
