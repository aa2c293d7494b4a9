#include "RuleRecords.h"

#include <cmath>
#include <cstring>

#include "qvconfigsdk/rules.h"

namespace qvc {
namespace {

const Json::Value* member(const Json::Value& v, const char* key) {
    if (!v.isObject()) return nullptr;
    return v.find(key, key + strlen(key));
}

// Copies a string value into a name field, cut at a UTF-8 boundary; other types give "".
void copy_name(const Json::Value* v, char (&dst)[kQvcNameSize]) {
    memset(dst, 0, sizeof(dst));
    const char* begin = nullptr;
    const char* end = nullptr;
    if (v == nullptr || !v->isString() || !v->getString(&begin, &end) || begin == nullptr) return;
    size_t len = static_cast<size_t>(end - begin);
    const void* nul = memchr(begin, '\0', len);
    if (nul) len = static_cast<size_t>(static_cast<const char*>(nul) - begin);
    size_t n = len < sizeof(dst) - 1 ? len : sizeof(dst) - 1;
    // A continuation byte right after the cut means the last sequence would be split.
    if (n < len)
        while (n > 0 && (static_cast<unsigned char>(begin[n]) & 0xC0) == 0x80) --n;
    memcpy(dst, begin, n);
}

bool to_int32(const Json::Value& v, int32_t& out) {
    if (v.isInt()) {
        out = v.asInt();
        return true;
    }
    if (!v.isDouble()) return false;  // true for every number; bools and strings are not
    const double d = v.asDouble();
    if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) return false;
    out = static_cast<int32_t>(std::trunc(d));
    return true;
}

// A list ends at its first element that is not a point.
void read_points(const Json::Value* list, QvcPointList& out) {
    out = QvcPointList{};
    if (list == nullptr || !list->isArray()) return;
    for (Json::ArrayIndex i = 0; i < list->size() && out.nCount < kQvcMaxPoints; ++i) {
        const Json::Value& pt = (*list)[i];
        QvcPoint p{};
        if (!pt.isArray() || pt.size() < 2 || !to_int32(pt[0], p.nX) || !to_int32(pt[1], p.nY)) break;
        out.stuPoints[out.nCount++] = p;
    }
}

int32_t read_enable(const Json::Value* v) {
    if (v == nullptr) return 1;  // a rule without a switch is on
    if (v->isBool()) return v->asBool() ? 1 : 0;
    if (v->isDouble()) return v->asDouble() != 0.0 ? 1 : 0;
    return 1;
}

}  // namespace

void write_rule(const Json::Value& rule, uint8_t* dst) {
    uint8_t* detail = dst + kQvcRuleHeaderSize;

    QvcRuleHeader header{};
    copy_name(member(rule, "Name"), header.szName);
    copy_name(member(rule, "Class"), header.szClass);
    header.bEnable = read_enable(member(rule, "Enable"));
    header.nDetailSize = kQvcRuleDetailSize;
    header.pDetail = reinterpret_cast<QvcRuleDetail*>(detail);
    memcpy(dst, &header, sizeof(header));

    // The buffer may be unaligned and need not be clean: clear the detail, then copy each part in.
    memset(detail, 0, kQvcRuleDetailSize);
    const Json::Value* config = member(rule, "Config");
    QvcPointList list;
    const struct {
        const char* key;
        size_t offset;
    } lists[] = {
        {"DetectRegion", offsetof(QvcRuleDetail, stuDetectRegion)},
        {"DetectLine", offsetof(QvcRuleDetail, stuDetectLine)},
        {"Direction", offsetof(QvcRuleDetail, stuDirection)},
    };
    for (const auto& l : lists) {
        read_points(config ? member(*config, l.key) : nullptr, list);
        memcpy(detail + l.offset, &list, sizeof(list));
    }

    const Json::Value* regions = config ? member(*config, "PeopleStatRegions") : nullptr;
    int32_t nRegions = 0;
    if (regions && regions->isArray()) {
        QvcStatRegion region;
        for (Json::ArrayIndex i = 0; i < regions->size() && nRegions < kQvcMaxStatRegions; ++i) {
            const Json::Value* points = member((*regions)[i], "Region");
            if (points == nullptr || !points->isArray()) break;
            copy_name(member((*regions)[i], "Name"), region.szName);
            read_points(points, region.stuRegion);
            memcpy(detail + offsetof(QvcRuleDetail, stuStatRegions) + sizeof(QvcStatRegion) * nRegions,
                   &region, sizeof(region));
            ++nRegions;
        }
    }
    memcpy(detail + offsetof(QvcRuleDetail, nStatRegionCount), &nRegions, sizeof(nRegions));
}

}  // namespace qvc
