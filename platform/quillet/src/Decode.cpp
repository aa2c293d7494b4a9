/*
 * Turns what callers hand the engine, packed rule records, JSON data texts and event records, into
 * Rule and HeldEvent values that own their strings and points. Rules from packed records and from
 * JSON end in the same Rule form, with counts clamped, strings ended at a NUL or a length limit,
 * and UTF-8 names converted to UTF-16 once. JSON is first parsed into a depth-limited tree, from
 * which the members wanted are picked by name. The functions keep no state between calls, and
 * nothing they return points into the input.
 */
#include "Decode.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "qvconfigsdk/rules.h"
#include "win32/codepage.h"

namespace quillet {

namespace {

// A field filled to its last byte has no NUL, so the search stops at nField and the whole field is
// taken; the four bytes "ab", NUL, "x" give "ab".
std::string field_text(const char* p, size_t nField) {
    const void* nul = memchr(p, '\0', nField);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : nField;
    return std::string(p, n);
}

void read_point_list(const QvcPointList& list, std::vector<Point>& out) {
    // A negative count gives an empty list and a large one is cut to the smaller cap, which also
    // keeps the index below kQvcMaxPoints.
    const int n = std::clamp(list.nCount, 0, std::min(kQvcMaxPoints, kMaxRulePoints));
    out.clear();
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.push_back(Point{list.stuPoints[i].nX, list.stuPoints[i].nY});
}

using JsonValue = rapidjson::Value;

// The member of an object by name; null when v is no object or lacks it. A name given twice
// means its last value, as a tree that assigns members in order would keep.
const JsonValue* member(const JsonValue& v, const char* key) {
    if (!v.IsObject()) return nullptr;
    // Length and bytes must both match, so a longer name that merely begins with key is passed
    // over.
    const size_t n = strlen(key);
    const JsonValue* found = nullptr;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
        if (it->name.GetStringLength() == n && memcmp(it->name.GetString(), key, n) == 0) found = &it->value;
    return found;
}

// Takes whole numbers as they are and truncates fractions toward zero. On false, out is left
// unchanged.
bool to_int32(const JsonValue& v, int32_t& out) {
    if (v.IsInt()) {
        out = v.GetInt();
        return true;
    }
    if (!v.IsNumber()) return false;  // bools and strings are no numbers
    const double d = v.GetDouble();
    // The limits lie one beyond the int32 range because the fraction is dropped afterwards:
    // 2147483647.9 passes and becomes 2147483647, while 2147483648.0 is refused. Casting a double
    // outside the range would be undefined.
    if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) return false;
    out = static_cast<int32_t>(std::trunc(d));
    return true;
}

// A list ends at its first element that is not a point, as the SDK reads it.
void read_points(const JsonValue* list, std::vector<Point>& out) {
    out.clear();
    if (list == nullptr || !list->IsArray()) return;
    for (const JsonValue& pt : list->GetArray()) {
        if (out.size() >= static_cast<size_t>(kMaxRulePoints)) break;
        Point p;
        // Elements past the second are ignored. If only the first converts, p is half filled, but
        // the loop ends before it is stored.
        if (!pt.IsArray() || pt.Size() < 2 || !to_int32(pt[0], p.x) || !to_int32(pt[1], p.y)) break;
        out.push_back(p);
    }
}

// A missing member and one that is not a string both read as empty. JSON can carry a NUL as an
// escape, so the text is cut there as well as at kMaxTextBytes.
std::string string_member(const JsonValue& v, const char* key) {
    const JsonValue* m = member(v, key);
    if (m == nullptr || !m->IsString()) return {};
    return field_text(m->GetString(), std::min<size_t>(m->GetStringLength(), kMaxTextBytes));
}

// Only false or a number equal to zero disables a rule; a missing member, null or a string leaves
// it enabled.
bool read_enable(const JsonValue* v) {
    if (v == nullptr) return true;
    if (v->IsBool()) return v->GetBool();
    if (v->IsNumber()) return v->GetDouble() != 0.0;
    return true;
}

Rule read_rule(const JsonValue& v) {
    Rule rule;
    rule.name = utf8_name(string_member(v, "Name"));
    rule.className = string_member(v, "Class");
    rule.enabled = read_enable(member(v, "Enable"));
    const JsonValue* config = member(v, "Config");
    // A Config that is present but not an object passes this test, yet every lookup in it gives
    // null, so the rule keeps its name and has no geometry.
    if (config == nullptr) return rule;
    read_points(member(*config, "DetectRegion"), rule.region);
    read_points(member(*config, "DetectLine"), rule.line);
    read_points(member(*config, "Direction"), rule.direction);
    const JsonValue* regions = member(*config, "PeopleStatRegions");
    if (regions != nullptr && regions->IsArray()) {
        for (const JsonValue& region : regions->GetArray()) {
            if (rule.statRegions.size() >= kMaxStatRegions) break;
            const JsonValue* points = member(region, "Region");
            // An entry without a Region array ends the list, so later regions are dropped too; an
            // empty Region array still adds a region, with no points.
            if (points == nullptr || !points->IsArray()) break;
            StatRegion out;
            out.name = utf8_name(string_member(region, "Name"));
            read_points(points, out.points);
            rule.statRegions.push_back(std::move(out));
        }
    }
    return rule;
}

// A value inside this many nested arrays or objects fails the parse (so many empty nested
// containers still parse), as in the component.
constexpr int kMaxJsonDepth = 64;

// Builds the document, refusing a value nested deeper than the cap. The parse itself is
// iterative, so only the cap bounds the depth of what is built.
class DepthCapped {
public:
    explicit DepthCapped(rapidjson::Document& d) : m_d(d) {}
    // Returning false from a handler call makes the reader stop with an error, which is how the
    // cap ends the parse.
    bool Null() { return Room() && m_d.Null(); }
    bool Bool(bool b) { return Room() && m_d.Bool(b); }
    bool Int(int i) { return Room() && m_d.Int(i); }
    bool Uint(unsigned u) { return Room() && m_d.Uint(u); }
    bool Int64(int64_t i) { return Room() && m_d.Int64(i); }
    bool Uint64(uint64_t u) { return Room() && m_d.Uint64(u); }
    bool Double(double d) { return Room() && m_d.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
        return Room() && m_d.RawNumber(s, n, copy);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return Room() && m_d.String(s, n, copy); }
    // A key is not counted as a value, so it passes even at the cap; the value after it is what
    // gets refused.
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return m_d.Key(s, n, copy); }
    // Room is checked before the count rises, so the 64th nested container opens at depth 63 and
    // the 65th is refused.
    bool StartObject() { return Room() && (++m_depth, m_d.StartObject()); }
    bool EndObject(rapidjson::SizeType n) { return --m_depth, m_d.EndObject(n); }
    bool StartArray() { return Room() && (++m_depth, m_d.StartArray()); }
    bool EndArray(rapidjson::SizeType n) { return --m_depth, m_d.EndArray(n); }

private:
    bool Room() const { return m_depth < kMaxJsonDepth; }
    rapidjson::Document& m_d;
    int m_depth = 0;  // containers open around the next value
};

// Comments are allowed and text after the value is ignored, a leading byte order mark is
// skipped; strings are taken as they are, without a check of their UTF-8.
bool parse_json(const char* pText, size_t nLen, rapidjson::Document& doc) {
    if (nLen >= 3 && memcmp(pText, "\xEF\xBB\xBF", 3) == 0) {
        pText += 3;
        nLen -= 3;
    }
    // The stream is bounded by nLen, so the text needs no terminating NUL.
    rapidjson::MemoryStream bytes(pText, nLen);
    // Populate returns the document, not the outcome, and the reader's error goes away with the
    // lambda, so success is carried out in ok.
    bool ok = false;
    auto generate = [&](rapidjson::Document& handler) {
        rapidjson::Reader reader;
        DepthCapped capped(handler);
        constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                    rapidjson::kParseStopWhenDoneFlag;
        ok = !reader.Parse<kFlags>(bytes, capped).IsError();
        return ok;
    };
    doc.Populate(generate);
    return ok;
}

}  // namespace

WSTRING utf8_to_wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = static_cast<int>(s.size());
    // One unit per byte is always enough, so no sizing call is needed: a three-byte character
    // becomes one UTF-16 unit and a four-byte one becomes two.
    WSTRING out(s.size(), W32_WIDE('\0'));
    const int units = MultiByteToWideChar(CP_UTF8, 0, s.data(), n, out.data(), n);
    // A failed conversion returns 0 and so yields an empty string rather than a run of NULs.
    out.resize(units > 0 ? units : 0);
    return out;
}

Name utf8_name(std::string bytes) {
    Name name{std::move(bytes), Encoding::Utf8, {}};
    // The parameter has been moved from by now, so the conversion reads the stored bytes.
    name.wide = utf8_to_wide(name.bytes);
    return name;
}

std::string bounded_text(const char* p, size_t nMax) {
    if (p == nullptr) return {};
    // The scan stops at nMax, so p needs a NUL only if fewer bytes than that are readable.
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

bool read_rule_config(const QltRuleConfig& cfg, std::vector<Rule>& rules) {
    rules.clear();
    if (cfg.nRuleCount < 0 || cfg.nBufferSize < 0) return false;
    // Without a buffer, a size of 0 or a rule count of 0 is accepted and leaves the list empty.
    if (cfg.pBuffer == nullptr) return cfg.nBufferSize == 0 || cfg.nRuleCount == 0;
    const auto* buffer = static_cast<const uint8_t*>(cfg.pBuffer);
    // Division drops a partial record at the end: a buffer of two and a half records yields at
    // most two rules, whatever nRuleCount says.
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
        rule.name = utf8_name(field_text(header->szName, sizeof(header->szName)));
        rule.className = field_text(header->szClass, sizeof(header->szClass));
        rule.enabled = header->bEnable != 0;
        // The lists are located by their offsets within the detail, and the one local copy is
        // overwritten whole for each of the three.
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDetectRegion), sizeof(list));
        read_point_list(list, rule.region);
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDetectLine), sizeof(list));
        read_point_list(list, rule.line);
        memcpy(&list, detail + offsetof(QvcRuleDetail, stuDirection), sizeof(list));
        read_point_list(list, rule.direction);
        memcpy(&nStat, detail + offsetof(QvcRuleDetail, nStatRegionCount), sizeof(nStat));
        // The count comes from the record, so it is clamped before it drives the offsets below.
        nStat = std::clamp(nStat, 0, std::min(kQvcMaxStatRegions, kMaxStatRegions));
        for (int r = 0; r < nStat; ++r) {
            memcpy(region.get(), detail + offsetof(QvcRuleDetail, stuStatRegions) + r * sizeof(QvcStatRegion),
                   sizeof(QvcStatRegion));
            StatRegion out;
            out.name = utf8_name(field_text(region->szName, sizeof(region->szName)));
            read_point_list(region->stuRegion, out.points);
            rule.statRegions.push_back(std::move(out));
        }
        rules.push_back(std::move(rule));
    }
    return true;
}

bool read_data_text(const char* pText, size_t nLen, DataText& out) {
    // Cleared first, so a failed parse leaves no rules or event from an earlier call.
    out = DataText{};
    rapidjson::Document root;
    if (!parse_json(pText, nLen, root)) return false;
    const JsonValue* rules = member(root, "VideoAnalyseRule");
    if (rules != nullptr && rules->IsArray()) {
        // Set for an empty array too, which lets a caller tell an empty rule list from a text that
        // has none.
        out.hasRules = true;
        for (const JsonValue& rule : rules->GetArray()) {
            // The cap counts rules kept; elements that are not objects are skipped without ending
            // the list.
            if (out.rules.size() >= kMaxRules) break;
            if (rule.IsObject()) out.rules.push_back(read_rule(rule));
        }
    }
    const JsonValue* events = member(root, "Event");
    if (events != nullptr && events->IsArray() && !events->Empty() && (*events)[0].IsObject()) {
        const JsonValue& e = (*events)[0];
        HeldEvent ev;
        ev.name = utf8_name(string_member(e, "Code"));
        ev.state = string_member(e, "Action");
        // An event without a Code is dropped, and the text still counts as read.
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
    // A count beyond the 64 entries the record has room for is refused, not clamped.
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
    // The wide form stays empty here, since Ansi names are drawn from their bytes.
    ev.name = Name{field_text(e.szName, sizeof(e.szName)), Encoding::Ansi, {}};
    ev.state = state_word(e.nState);
    ev.alarmType = e.nAlarmType;
    ev.objectCount = e.nObjectCount;
    out.event = std::move(ev);
    return out;
}

}  // namespace quillet
