#include "Decode.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "qvconfigsdk/rules.h"

namespace quillet {

namespace {

int16_t read_i16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
uint16_t read_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int32_t read_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::string field_text(const char* p, size_t nField) {
    const void* nul = memchr(p, '\0', nField);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : nField;
    return std::string(p, n);
}

void read_point_list(const QvcPointList& list, std::vector<Point>& out) {
    const int n = std::clamp(list.nCount, 0, std::min(kQvcMaxPoints, kMaxRulePoints));
    out.clear();
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.push_back(Point{list.stuPoints[i].nX, list.stuPoints[i].nY});
}

const Json::Value* member(const Json::Value& v, const char* key) {
    if (!v.isObject()) return nullptr;
    return v.find(key, key + strlen(key));
}

bool to_int32(const Json::Value& v, int32_t& out) {
    if (v.isInt()) {
        out = v.asInt();
        return true;
    }
    if (!v.isDouble()) return false;  // every number is a double to JsonCpp; bools and strings are not
    const double d = v.asDouble();
    if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) return false;
    out = static_cast<int32_t>(std::trunc(d));
    return true;
}

// A list ends at its first element that is not a point, as the SDK reads it.
void read_points(const Json::Value* list, std::vector<Point>& out) {
    out.clear();
    if (list == nullptr || !list->isArray()) return;
    for (Json::ArrayIndex i = 0; i < list->size() && out.size() < static_cast<size_t>(kMaxRulePoints); ++i) {
        const Json::Value& pt = (*list)[i];
        Point p;
        if (!pt.isArray() || pt.size() < 2 || !to_int32(pt[0], p.x) || !to_int32(pt[1], p.y)) break;
        out.push_back(p);
    }
}

std::string string_member(const Json::Value& v, const char* key) {
    const Json::Value* m = member(v, key);
    if (m == nullptr || !m->isString()) return {};
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!m->getString(&begin, &end) || begin == nullptr) return {};
    return field_text(begin, std::min<size_t>(static_cast<size_t>(end - begin), kMaxTextBytes));
}

bool read_enable(const Json::Value* v) {
    if (v == nullptr) return true;
    if (v->isBool()) return v->asBool();
    if (v->isDouble()) return v->asDouble() != 0.0;
    return true;
}

Rule read_rule(const Json::Value& v) {
    Rule rule;
    rule.name = Name{string_member(v, "Name"), Encoding::Utf8};
    rule.className = string_member(v, "Class");
    rule.enabled = read_enable(member(v, "Enable"));
    const Json::Value* config = member(v, "Config");
    if (config == nullptr) return rule;
    read_points(member(*config, "DetectRegion"), rule.region);
    read_points(member(*config, "DetectLine"), rule.line);
    read_points(member(*config, "Direction"), rule.direction);
    const Json::Value* regions = member(*config, "PeopleStatRegions");
    if (regions != nullptr && regions->isArray()) {
        for (Json::ArrayIndex r = 0; r < regions->size() && rule.statRegions.size() < kMaxStatRegions; ++r) {
            const Json::Value& region = (*regions)[r];
            const Json::Value* points = member(region, "Region");
            if (points == nullptr || !points->isArray()) break;
            StatRegion out;
            out.name = Name{string_member(region, "Name"), Encoding::Utf8};
            read_points(points, out.points);
            rule.statRegions.push_back(std::move(out));
        }
    }
    return rule;
}

}  // namespace

std::string bounded_text(const char* p, size_t nMax) {
    if (p == nullptr) return {};
    return std::string(p, strnlen(p, nMax));
}

std::string state_word(int nState) {
    switch (nState) {
        case 0:
            return "Pulse";
        case 1:
            return "Start";
        case 2:
            return "Stop";
        default:
            return "State " + std::to_string(nState);
    }
}

std::vector<ObjectRecord> read_object_records(const void* pData, int nLen) {
    std::vector<ObjectRecord> out;
    if (pData == nullptr || nLen < kObjectRecordSize) return out;
    const auto* p = static_cast<const uint8_t*>(pData);
    const int n = nLen / kObjectRecordSize;
    out.reserve(std::min(n, kMaxObjects));
    for (int i = 0; i < n; ++i, p += kObjectRecordSize) {
        ObjectRecord rec;
        rec.id = read_i32(p);
        rec.type = read_u16(p + 4);
        rec.flags = read_u16(p + 6);
        for (int g = 0; g < 10; ++g)
            for (int k = 0; k < 4; ++k) rec.groups[g][k] = read_i16(p + 12 + 8 * g + 2 * k);
        out.push_back(rec);
    }
    return out;
}

bool read_rule_config(const QltRuleConfig& cfg, std::vector<Rule>& rules) {
    rules.clear();
    if (cfg.nRuleCount < 0 || cfg.nBufferSize < 0) return false;
    if (cfg.pBuffer == nullptr) return cfg.nBufferSize == 0 || cfg.nRuleCount == 0;
    const auto* buffer = static_cast<const uint8_t*>(cfg.pBuffer);
    const int fit = cfg.nBufferSize / kQvcRuleRecordSize;
    const int n = std::min({cfg.nRuleCount, fit, kMaxRules});
    // The records are copied out (the buffer need not be aligned), and the detail is read where
    // it stands, behind its header: the header's pointer is not followed.
    auto header = std::make_unique<QvcRuleHeader>();
    QvcPointList list;
    int32_t nStat = 0;
    auto region = std::make_unique<QvcStatRegion>();
    for (int i = 0; i < n; ++i) {
        const uint8_t* rec = buffer + static_cast<size_t>(i) * kQvcRuleRecordSize;
        const uint8_t* detail = rec + kQvcRuleHeaderSize;
        memcpy(header.get(), rec, sizeof(QvcRuleHeader));
        Rule rule;
        rule.name = Name{field_text(header->szName, sizeof(header->szName)), Encoding::Utf8};
        rule.className = field_text(header->szClass, sizeof(header->szClass));
        rule.enabled = header->bEnable != 0;
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDetectRegion), sizeof(list));
        read_point_list(list, rule.region);
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDetectLine), sizeof(list));
        read_point_list(list, rule.line);
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDirection), sizeof(list));
        read_point_list(list, rule.direction);
        memcpy(&nStat, detail + offsetof(QvcRuleDetail, nStatRegionCount), sizeof(nStat));
        nStat = std::clamp(nStat, 0, std::min(kQvcMaxStatRegions, kMaxStatRegions));
        for (int r = 0; r < nStat; ++r) {
            memcpy(region.get(), detail + offsetof(QvcRuleDetail, stuStatRegions) + r * sizeof(QvcStatRegion),
                   sizeof(QvcStatRegion));
            StatRegion out;
            out.name = Name{field_text(region->szName, sizeof(region->szName)), Encoding::Utf8};
            read_point_list(region->stuRegion, out.points);
            rule.statRegions.push_back(std::move(out));
        }
        rules.push_back(std::move(rule));
    }
    return true;
}

bool read_data_text(const char* pText, size_t nLen, DataText& out) {
    out = DataText{};
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Deep nesting makes the reader throw rather than answer false.
    try {
        if (!reader->parse(pText, pText + nLen, &root, &errors)) return false;
    } catch (const Json::Exception&) {
        return false;
    }
    const Json::Value* rules = member(root, "VideoAnalyseRule");
    if (rules != nullptr && rules->isArray()) {
        out.hasRules = true;
        for (Json::ArrayIndex i = 0; i < rules->size() && out.rules.size() < kMaxRules; ++i)
            if ((*rules)[i].isObject()) out.rules.push_back(read_rule((*rules)[i]));
    }
    const Json::Value* events = member(root, "Event");
    if (events != nullptr && events->isArray() && events->size() > 0 && (*events)[0].isObject()) {
        const Json::Value& e = (*events)[0];
        HeldEvent ev;
        ev.name = Name{string_member(e, "Code"), Encoding::Utf8};
        ev.state = string_member(e, "Action");
        if (!ev.name.bytes.empty()) out.event = std::move(ev);
    }
    return true;
}

EventRead read_event_record(const QltEventInfo* pInfo, int nSize) {
    EventRead out;
    constexpr int kHead = offsetof(QltEventInfo, entries);
    if (pInfo == nullptr || nSize < kHead) return out;
    int32_t nCount = 0;
    memcpy(&nCount, pInfo, sizeof(nCount));
    if (nCount < 0 || nCount > 64) return out;
    out.ok = true;
    if (nCount == 0) return out;
    // Only entry 0 is read, and only when the caller's size covers it.
    if (nSize < kHead + static_cast<int>(sizeof(QltEventEntry))) {
        out.ok = false;
        return out;
    }
    const QltEventEntry& e = pInfo->entries[0];
    HeldEvent ev;
    ev.name = Name{field_text(e.szName, sizeof(e.szName)), Encoding::Ansi};
    ev.state = state_word(e.nState);
    ev.alarmType = e.nAlarmType;
    ev.objectCount = e.nObjectCount;
    out.event = std::move(ev);
    return out;
}

}  // namespace quillet
