/*
 * Turns the text of a scenario, one JSON object per line, into the list of steps that the replayer
 * plays. ReadScenario cuts the text into lines and hands each to ReadStep, which parses the JSON
 * and fills a Step through ReadStepMembers and the Read functions for each kind of step. Those
 * take the values out of a Members object, which remembers what was read, and the To functions
 * check type and range before converting. A failed check throws a Fail, which ReadStep alone
 * catches and turns into error text, so the code in between needs no error returns. Block contents
 * are packed into bytes here, before a step is played. Results reach the caller's objects only
 * once they are complete.
 */
#include "Scenario.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

namespace replay {

namespace {

// ---- Operations ----

struct OpInfo {
    Op op;
    const char* szName;
    ResultKind result;
    bool bPort;
};

// One row per operation, and the source of three decisions: which names a "call" step accepts, how
// its "expect" is read, and whether it needs a "port". In a row with false, "port" is never read,
// so giving one ends as an unknown member in Members::Done.
constexpr OpInfo kOps[] = {
    {Op::GetDataCallback, "GetDataCallback", ResultKind::Pointer, false},
    {Op::GetDrawCallback, "GetDrawCallback", ResultKind::Pointer, false},
    {Op::GetDrawCallbackEx, "GetDrawCallbackEx", ResultKind::Pointer, false},
    {Op::GetPortContext, "GetPortContext", ResultKind::Pointer, true},
    {Op::OpenPort, "OpenPort", ResultKind::Int, true},
    {Op::ClosePort, "ClosePort", ResultKind::Int, true},
    {Op::SetRuleConfig, "SetRuleConfig", ResultKind::Int, true},
    {Op::InputEventInfo, "InputEventInfo", ResultKind::Int, true},
    {Op::SetInfoTextLabels, "SetInfoTextLabels", ResultKind::Int, false},
    {Op::SetDisplayGroup, "SetDisplayGroup", ResultKind::Int, true},
    {Op::QueryObjectContext, "QueryObjectContext", ResultKind::Int, true},
    {Op::SetObjectColor, "SetObjectColor", ResultKind::Int, true},
    {Op::QueryObjectContextEx, "QueryObjectContextEx", ResultKind::Int, true},
    {Op::SetElementColor, "SetElementColor", ResultKind::Int, true},
    {Op::GetDataKind, "GetDataKind", ResultKind::Int, true},
    {Op::EnablePolylineOverlay, "EnablePolylineOverlay", ResultKind::Int, true},
    {Op::SetPolylineOverlay, "SetPolylineOverlay", ResultKind::Int, true},
    {Op::EnableLineOverlay, "EnableLineOverlay", ResultKind::Int, true},
    {Op::SetLineOverlay, "SetLineOverlay", ResultKind::Int, true},
    {Op::EnableTextOverlay, "EnableTextOverlay", ResultKind::Int, true},
    {Op::SetTextOverlay, "SetTextOverlay", ResultKind::Int, true},
    {Op::EnableCircleOverlay, "EnableCircleOverlay", ResultKind::Int, true},
    {Op::SetCircleOverlay, "SetCircleOverlay", ResultKind::Int, true},
    {Op::SetPosReceiptMode, "SetPosReceiptMode", ResultKind::None, false},
    {Op::SetPosReceiptColor, "SetPosReceiptColor", ResultKind::Int, true},
    {Op::EnablePosReceipt, "EnablePosReceipt", ResultKind::Int, false},
    {Op::SetImageOverlay, "SetImageOverlay", ResultKind::Int, true},
    {Op::EnableImageOverlay, "EnableImageOverlay", ResultKind::Int, true},
    {Op::UpdateImageOverlay, "UpdateImageOverlay", ResultKind::Int, true},
    {Op::SetScaleMode, "SetScaleMode", ResultKind::Int, true},
    {Op::SetDefaultVideoSize, "SetDefaultVideoSize", ResultKind::Int, true},
    {Op::SetNotifyCallback, "SetNotifyCallback", ResultKind::Int, true},
    {Op::GetNotifyState, "GetNotifyState", ResultKind::Bool, true},
    {Op::EnableNotify, "EnableNotify", ResultKind::None, true},
};

// Every Op needs a row in kOps: one without would be answered with the first row, and so take its
// name and result kind.
const OpInfo& Info(Op op) {
    for (const OpInfo& info : kOps)
        if (info.op == op) return info;
    return kOps[0];
}

// ---- Reading members ----

// Thrown inside the reader only; ReadStep turns it into its error text.
struct Fail {
    std::string strMessage;
};

// Being noreturn lets functions such as ToFlag and ToColor end in a Throw with no return value
// after it. Call it only beneath ReadStep, since nothing else here catches a Fail.
[[noreturn]] void Throw(std::string strMessage) {
    throw Fail{std::move(strMessage)};
}

std::string Quote(const std::string& path) {
    return "\"" + path + "\"";
}

// Words for error messages, in JSON's terms: the three number types of JsonCpp are one to whoever
// writes a scenario.
std::string TypeName(const Json::Value& v) {
    switch (v.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return "a number";
        case Json::stringValue:
            return "a string";
        case Json::booleanValue:
            return "a boolean";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
    }
    return "a value";
}

// Both bounds are inclusive, and callers pass those of the type they cast to, so that the cast
// loses nothing. JsonCpp counts a real without a fraction as an integer, so 25.0 is read as 25
// while 25.5 is refused. For such a number the message leaves out the type, as "must be an
// integer, not a number" would only confuse.
long long ToInt(const Json::Value& v, const std::string& path, long long nMin, long long nMax) {
    if (!v.isInt64() || v.isBool())
        Throw(Quote(path) + " must be an integer" + (v.isNumeric() ? std::string() : ", not " + TypeName(v)));
    const long long n = v.asInt64();
    if (n < nMin || n > nMax)
        Throw(Quote(path) + " must be " + std::to_string(nMin) + " to " + std::to_string(nMax) + ", not " +
              std::to_string(n));
    return n;
}

bool ToBool(const Json::Value& v, const std::string& path) {
    if (!v.isBool()) Throw(Quote(path) + " must be true or false, not " + TypeName(v));
    return v.asBool();
}

// A flag the interface passes as an int32: true, false or an integer.
long long ToFlag(const Json::Value& v, const std::string& path) {
    // A boolean becomes 1 or 0, but an integer is passed on as given: 2 stays 2 and is not reduced
    // to 1.
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isInt64()) return ToInt(v, path, INT32_MIN, INT32_MAX);
    Throw(Quote(path) + " must be true, false or an integer, not " + TypeName(v));
}

std::string ToString(const Json::Value& v, const std::string& path) {
    if (!v.isString()) Throw(Quote(path) + " must be a string, not " + TypeName(v));
    return v.asString();
}

// Answers the same value it was given, so a caller can check and use it in one expression; the
// reference is good for as long as the parsed line is. An array of exactly nMax elements is still
// accepted.
const Json::Value& ToArray(const Json::Value& v, const std::string& path, size_t nMax) {
    if (!v.isArray()) Throw(Quote(path) + " must be an array, not " + TypeName(v));
    if (v.size() > nMax) Throw(Quote(path) + " holds more than " + std::to_string(nMax) + " elements");
    return v;
}

// A colour: "#RRGGBB", or the COLORREF value itself (0x00BBGGRR) as an integer.
COLORREF ToColor(const Json::Value& v, const std::string& path) {
    if (v.isString()) {
        const std::string s = v.asString();
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // The length test comes first and guards the loop: with ok false no digit is read, so s[i
        // + 1] stays within the seven characters. The loop also ends at the first character that
        // is no hex digit.
        bool ok = s.size() == 7 && s[0] == '#';
        int digits[6] = {};
        for (int i = 0; ok && i < 6; ++i) ok = (digits[i] = hex(s[i + 1])) >= 0;
        if (!ok) Throw(Quote(path) + " must be \"#RRGGBB\" or a COLORREF integer");
        // Each pair of digits makes one channel, and RGB puts red in the lowest byte. "#FF8000"
        // gives RGB(255, 128, 0), which is the COLORREF 0x000080FF, so the integer form has its
        // bytes in the opposite order to the text form.
        return RGB(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    }
    if (v.isInt64()) return static_cast<COLORREF>(ToInt(v, path, 0, 0xFFFFFFFFll));
    Throw(Quote(path) + " must be \"#RRGGBB\" or a COLORREF integer, not " + TypeName(v));
}

std::vector<uint8_t> ToBytes(const Json::Value& v, const std::string& path) {
    const std::string text = ToString(v, path);
    // Four base64 characters carry three bytes, so the length is judged before anything is
    // decoded: a limit of 300 bytes would allow 400 characters. Callers with a tighter limit check
    // the decoded size again.
    if (text.size() > kMaxBlockBytes / 3 * 4) Throw(Quote(path) + " is longer than a block may be");
    std::optional<std::vector<uint8_t>> bytes = DecodeBase64(text);
    if (!bytes) Throw(Quote(path) + " is not valid base64");
    return std::move(*bytes);
}

// A JSON object whose members are each read at most once; Done() reports the ones nobody read,
// so a misspelt member is an error rather than a silent default.
class Members {
public:
    // Keeps a reference to the value, not a copy, so the parsed JSON must outlive this object. An
    // empty path stands for the step itself, whose members are then named without a prefix in
    // messages.
    Members(const Json::Value& v, std::string path) : m_v(v), m_path(std::move(path)) {
        if (!v.isObject())
            Throw((m_path.empty() ? std::string("a step") : Quote(m_path)) + " must be a JSON object, not " +
                  TypeName(v));
    }

    // The member's name as messages show it: "x" in the step itself, "label.x" inside "label",
    // "lines[2].width" inside an element of an array.
    std::string Path(const char* name) const { return m_path.empty() ? name : m_path + "." + name; }
    // Does not mark the member as read. A test for members that exclude each other can therefore
    // look at a name, and Done still reports it unless something reads it later.
    bool Has(const char* name) const { return m_v.isMember(name); }

    // Null means the member is absent. A member written as JSON null is found and marked like any
    // other, so "fps": null does not select the default but fails in ToInt as "not null".
    const Json::Value* Find(const char* name) {
        const Json::Value* v = m_v.find(name, name + std::strlen(name));
        if (v) m_used.insert(name);
        return v;
    }
    const Json::Value& Need(const char* name) {
        const Json::Value* v = Find(name);
        if (!v) Throw("missing " + Quote(Path(name)));
        return *v;
    }

    long long Int(const char* name, long long nMin, long long nMax) {
        return ToInt(Need(name), Path(name), nMin, nMax);
    }
    // The default is used only when the member is absent, and it is not checked against the range.
    long long Int(const char* name, long long nMin, long long nMax, long long nDefault) {
        const Json::Value* v = Find(name);
        return v ? ToInt(*v, Path(name), nMin, nMax) : nDefault;
    }
    // For places where an absent member must leave something as it was, such as header bytes
    // already decoded or a running player's frame rate; no default number could say that.
    std::optional<long long> OptInt(const char* name, long long nMin, long long nMax) {
        const Json::Value* v = Find(name);
        if (!v) return std::nullopt;
        return ToInt(*v, Path(name), nMin, nMax);
    }
    bool Bool(const char* name) { return ToBool(Need(name), Path(name)); }
    bool Bool(const char* name, bool bDefault) {
        const Json::Value* v = Find(name);
        return v ? ToBool(*v, Path(name)) : bDefault;
    }
    long long Flag(const char* name) { return ToFlag(Need(name), Path(name)); }
    std::string String(const char* name) { return ToString(Need(name), Path(name)); }
    std::string String(const char* name, const std::string& strDefault) {
        const Json::Value* v = Find(name);
        return v ? ToString(*v, Path(name)) : strDefault;
    }
    COLORREF Color(const char* name, COLORREF nDefault) {
        const Json::Value* v = Find(name);
        return v ? ToColor(*v, Path(name)) : nDefault;
    }

    // Exactly one of the names must be present; answers its index.
    size_t OneOf(std::initializer_list<const char*> names) {
        std::string list;
        for (const char* name : names) list += (list.empty() ? "" : ", ") + Quote(name);
        // names.size() is no valid index and so stands for "none found yet". With {"json", "text",
        // "base64"} and only "text" present the answer is 1. The member found is not marked as
        // read; the caller still has to fetch it.
        size_t found = names.size();
        size_t i = 0;
        for (const char* name : names) {
            if (Has(name)) {
                if (found != names.size()) Throw("give only one of " + list);
                found = i;
            }
            ++i;
        }
        if (found == names.size()) Throw("give one of " + list);
        return found;
    }

    // Call it after the last read of the object, since a member read later would be reported as
    // unknown. An object for which it is not called has its spare members passed over in silence.
    void Done() const {
        for (const std::string& name : m_v.getMemberNames())
            if (!m_used.count(name)) Throw("unknown member " + Quote(Path(name.c_str())));
    }

private:
    const Json::Value& m_v;
    std::string m_path;
    // The names that were asked for and present; Done compares the object's members with it.
    std::set<std::string> m_used;
};

// Nests for arrays within arrays: the y of the third point is reported as "points[2][1]".
std::string Index(const std::string& path, Json::ArrayIndex i) {
    return path + "[" + std::to_string(i) + "]";
}

// ---- Records ----

std::vector<POINT> ToPoints(const Json::Value& v, const std::string& path) {
    ToArray(v, path, kMaxRecords);
    std::vector<POINT> points;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        const Json::Value& p = v[i];
        const std::string at = Index(path, i);
        if (!p.isArray() || p.size() != 2) Throw(Quote(at) + " must be a point [x, y]");
        points.push_back(POINT{static_cast<LONG>(ToInt(p[0u], Index(at, 0), INT32_MIN, INT32_MAX)),
                               static_cast<LONG>(ToInt(p[1u], Index(at, 1), INT32_MIN, INT32_MAX))});
    }
    return points;
}

// Every member has a default, so an empty object is a valid label: no text, at 0, 0, and shown.
// The text and circle overlays share this reader.
VKM::TextInfo ToTextInfo(const Json::Value& v, const std::string& path) {
    Members m(v, path);
    VKM::TextInfo info;
    info.nX = static_cast<int>(m.Int("x", INT32_MIN, INT32_MAX, 0));
    info.nY = static_cast<int>(m.Int("y", INT32_MIN, INT32_MAX, 0));
    info.nFontSize = static_cast<int>(m.Int("size", INT32_MIN, INT32_MAX, 0));
    info.strText = Utf8ToUtf16(m.String("text", ""));
    info.clrText = m.Color("color", 0);
    info.bMarker = m.Bool("marker", false);
    // A record written into a scenario is meant to be seen.
    info.bShow = m.Bool("show", true);
    m.Done();
    return info;
}

// Reads what lines and polylines have in common, as a template because it needs just the field
// names to match. Done is left to the caller: a line has a "text" member still to be read, while
// on a polyline "text" is an error.
template <typename Record>
void ReadLineCommon(Members& m, Record& r) {
    r.clrLine = m.Color("color", 0);
    r.nLineWidth = static_cast<int>(m.Int("width", INT32_MIN, INT32_MAX, 1));
    r.nOrder = static_cast<int>(m.Int("order", INT32_MIN, INT32_MAX, 0));
    r.vecPoints = ToPoints(m.Need("points"), m.Path("points"));
}

std::vector<VKM::LineInfo> ToLines(const Json::Value& v, const std::string& path) {
    ToArray(v, path, kMaxRecords);
    std::vector<VKM::LineInfo> lines;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        Members m(v[i], Index(path, i));
        VKM::LineInfo line;
        ReadLineCommon(m, line);
        line.strText = Utf8ToUtf16(m.String("text", ""));
        m.Done();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<VKM::PolylineInfo> ToPolylines(const Json::Value& v, const std::string& path) {
    ToArray(v, path, kMaxRecords);
    std::vector<VKM::PolylineInfo> polylines;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        Members m(v[i], Index(path, i));
        VKM::PolylineInfo polyline;
        ReadLineCommon(m, polyline);
        m.Done();
        polylines.push_back(std::move(polyline));
    }
    return polylines;
}

std::vector<VKM::ImageInfo> ToImages(const Json::Value& v, const std::string& path) {
    ToArray(v, path, kMaxRecords);
    std::vector<VKM::ImageInfo> images;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        Members m(v[i], Index(path, i));
        VKM::ImageInfo image;
        // The position has no default here, unlike a text label's, so an image without "x" or "y"
        // is refused.
        image.nX = static_cast<int>(m.Int("x", INT32_MIN, INT32_MAX));
        image.nY = static_cast<int>(m.Int("y", INT32_MIN, INT32_MAX));
        image.nImageType = static_cast<int>(m.Int("type", INT32_MIN, INT32_MAX, 0));
        image.bAltImage = m.Bool("alt", false);
        image.nOrder = static_cast<int>(m.Int("order", INT32_MIN, INT32_MAX, 0));
        image.bShow = m.Bool("show", true);
        m.Done();
        images.push_back(image);
    }
    return images;
}

// Relative paths are taken from strBaseDir: "icons/a.png" under "/demo" becomes
// "/demo/icons/a.png", and "/a.png" stays as it is. An empty path stays empty, as joining it would
// turn it into the directory itself.
std::string ResolvePath(const std::string& path, const std::string& strBaseDir) {
    if (path.empty() || path[0] == '/' || strBaseDir.empty()) return path;
    return strBaseDir + (strBaseDir.back() == '/' ? "" : "/") + path;
}

std::vector<std::string> ToPaths(const Json::Value& v, const std::string& path,
                                 const std::string& strBaseDir) {
    ToArray(v, path, 64);
    std::vector<std::string> paths;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i)
        paths.push_back(ResolvePath(ToString(v[i], Index(path, i)), strBaseDir));
    return paths;
}

// An object record as the engine reads it (docs/engine.md): id, type and flags in the first
// 12 bytes; group 0 the box, group 1 the point its track follows; or any group given whole.
ObjectRecordSpec ToObjectRecord(const Json::Value& v, const std::string& path) {
    Members m(v, path);
    ObjectRecordSpec r;
    // The raw header has to be read first: "id", "type", "flags" and "gone" are written over its
    // bytes, so a record can take a whole header and change a single field of it.
    if (const Json::Value* header = m.Find("header")) {
        std::vector<uint8_t> bytes = ToBytes(*header, m.Path("header"));
        if (bytes.size() != kObjectHeaderBytes) Throw(Quote(m.Path("header")) + " must decode to 12 bytes");
        std::copy(bytes.begin(), bytes.end(), r.header.begin());
    }
    // Writes the value lowest byte first, whatever the byte order of the machine: put(4, 0x0102,
    // 2) sets byte 4 to 0x02 and byte 5 to 0x01. A negative id arrives here as its two's
    // complement, so -1 fills its four bytes with 0xFF.
    auto put = [&r](size_t at, uint32_t value, int nBytes) {
        for (int i = 0; i < nBytes; ++i) r.header[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    if (auto id = m.OptInt("id", INT32_MIN, INT32_MAX)) put(0, static_cast<uint32_t>(*id), 4);
    if (auto type = m.OptInt("type", 0, 0xFFFF)) put(4, static_cast<uint32_t>(*type), 2);
    // Starts from the flags in the header, which "flags" replaces and "gone" adds to. Header flags
    // of 0x0004 with "gone" give 0x0005; with "flags": 16 as well they give 0x0011. "gone": false
    // does not clear a bit that is already set.
    uint32_t flags = r.header[6] | (r.header[7] << 8);
    if (auto given = m.OptInt("flags", 0, 0xFFFF)) flags = static_cast<uint32_t>(*given);
    if (m.Bool("gone", false)) flags |= 0x0001;
    put(6, flags, 2);

    std::array<bool, kObjectGroups> given{};
    // Fills one group from n numbers, four for a box or a whole group and two for a point. A point
    // sets the first two coordinates and leaves the other two at their initial values. Because
    // "box" is group 0 and "at" is group 1, giving one of them besides the same entry of "groups"
    // is refused instead of letting the later one win.
    auto group = [&](int g, const Json::Value& value, const std::string& at, Json::ArrayIndex n) {
        if (given[g]) Throw(Quote(at) + " gives group " + std::to_string(g) + " a second time");
        given[g] = true;
        if (!value.isArray() || value.size() != n)
            Throw(Quote(at) + " must hold " + (n == 4 ? "four coordinates" : "a point [x, y]"));
        for (Json::ArrayIndex k = 0; k < n; ++k)
            r.groups[g][k] = static_cast<int16_t>(ToInt(value[k], Index(at, k), INT16_MIN, INT16_MAX));
    };
    if (const Json::Value* groups = m.Find("groups")) {
        ToArray(*groups, m.Path("groups"), kObjectGroups);
        // A null entry skips its group, so [null, [1, 2, 3, 4]] sets group 1 only, and "box" may
        // still give group 0.
        for (Json::ArrayIndex g = 0; g < groups->size(); ++g)
            if (!(*groups)[g].isNull())
                group(static_cast<int>(g), (*groups)[g], Index(m.Path("groups"), g), 4);
    }
    if (const Json::Value* box = m.Find("box")) group(0, *box, m.Path("box"), 4);
    if (const Json::Value* at = m.Find("at")) group(1, *at, m.Path("at"), 2);
    m.Done();
    return r;
}

// ---- Steps ----

void ReadOpen(Members& m, Step& s) {
    // Serves both the "open" step and a "call" of OpenPort. The sides must be at least 1, as they
    // become the size of the port's canvas; the frame rate may be any int32, zero and negative
    // values included.
    s.nWidth = static_cast<int>(m.Int("width", 1, kMaxWindowSide, 704));
    s.nHeight = static_cast<int>(m.Int("height", 1, kMaxWindowSide, 576));
    s.nFrameRate = static_cast<int>(m.Int("fps", INT32_MIN, INT32_MAX, 25));
    s.nUserParam = static_cast<int>(m.Int("user", INT32_MIN, INT32_MAX, 0));
}

void ReadAlarm(Members& m, Step& s) {
    s.stuAlarm.nType = static_cast<int>(m.Int("type", INT32_MIN, INT32_MAX));
    if (m.Has("base64")) {
        // "type" goes with both forms and is therefore read before this and not listed here. The
        // check comes ahead of reading so that the message says the forms clash; otherwise Done
        // would call "name" or "state" unknown members.
        for (const char* other : {"name", "state", "objects", "count", "len"})
            if (m.Has(other)) Throw("give the alarm record as \"base64\" or by its fields, not both");
        s.bAlarmBytes = true;
        s.vecBytes = ToBytes(m.Need("base64"), "base64");
        if (s.vecBytes.size() > kAlarmPayloadMax) Throw("an alarm record holds at most 454696 bytes");
        return;
    }
    s.stuAlarm.strName = m.String("name", "");
    // These three are set only when given, so the record's own defaults hold otherwise. "count"
    // and "len" are stored as written, without comparing them with the number of objects read
    // below.
    if (auto state = m.OptInt("state", 0, 255)) s.stuAlarm.nState = static_cast<int>(*state);
    if (auto count = m.OptInt("count", INT32_MIN, INT32_MAX))
        s.stuAlarm.nCount = static_cast<int32_t>(*count);
    if (auto len = m.OptInt("len", 0, static_cast<long long>(kAlarmPayloadMax)))
        s.stuAlarm.nLength = static_cast<size_t>(*len);
    if (const Json::Value* objects = m.Find("objects")) {
        ToArray(*objects, "objects", kAlarmMaxObjects);
        for (Json::ArrayIndex i = 0; i < objects->size(); ++i) {
            const std::string at = Index("objects", i);
            Members o((*objects)[i], at);
            // Each object takes up its full size whatever is given: the decoded bytes go to the
            // front and the rest stays zero. Ten bytes of base64 leave everything from byte 10 on
            // zero, and {} makes an object of zeros.
            std::vector<uint8_t> bytes(kAlarmObjectBytes, 0);
            if (const Json::Value* raw = o.Find("base64")) {
                std::vector<uint8_t> given = ToBytes(*raw, o.Path("base64"));
                if (given.size() > kAlarmObjectBytes)
                    Throw(Quote(o.Path("base64")) + " is longer than 692 bytes");
                std::copy(given.begin(), given.end(), bytes.begin());
            }
            o.Done();
            s.stuAlarm.objects.push_back(std::move(bytes));
        }
    }
    // Check the layout now, so that a bad record stops the replay before it starts; the name's
    // length is checked again once it is in the ANSI code page.
    std::string strError;
    // A copy, so that clearing the name does not lose it from the step. The packed bytes are
    // dropped; only whether packing succeeds matters here.
    AlarmFields probe = s.stuAlarm;
    probe.strName.clear();
    if (!PackAlarmRecord(probe, strError)) Throw(strError);
}

void ReadRuleConfig(Members& m, Step& s) {
    const Json::Value& config = m.Need("config");
    std::string text;
    if (config.isString()) {
        text = config.asString();
    } else if (config.isObject() || config.isArray()) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        text = Json::writeString(writer, config);
    } else {
        Throw("\"config\" must be a JSON text (a string) or a JSON object or array, not " + TypeName(config));
    }
    if (text.find('\0') != std::string::npos) Throw("\"config\" holds a NUL byte");
    // Empty means no byte goes in front of the text, which is the case when "prefix" is absent or
    // false. true counts the rules, and an integer from 0 to 255 is the byte itself, so that a
    // wrong count can be written too.
    std::optional<uint8_t> prefix;
    if (const Json::Value* p = m.Find("prefix")) {
        if (p->isBool()) {
            if (p->asBool()) {
                // The count byte the client would write: the number of rules in the text.
                static constexpr std::string_view kSection = "VideoAnalyseRule";
                // The rules are the array itself, or the "VideoAnalyseRule" member of an object. A
                // string config was not parsed and has nothing to count, so "prefix": true with
                // one is an error.
                const Json::Value* rules =
                    config.isArray()    ? &config
                    : config.isObject() ? config.find(kSection.data(), kSection.data() + kSection.size())
                                        : nullptr;
                if (!rules || !rules->isArray())
                    Throw(
                        "\"prefix\": true counts the rules of a JSON \"config\" with a \"VideoAnalyseRule\" "
                        "array");
                // The count stops at 127: three rules give 3 and two hundred give 127. Taking the
                // minimum before the cast also keeps a large count from wrapping round in the
                // byte.
                prefix = static_cast<uint8_t>(std::min<Json::ArrayIndex>(rules->size(), 127));
            }
        } else {
            prefix = static_cast<uint8_t>(ToInt(*p, "prefix", 0, 255));
        }
    }
    // Asks whether there is a prefix, not what it is, so a prefix byte of 0 still sets the flag.
    s.bSkipFirstChar = prefix.has_value();
    s.vecBytes = PackRuleConfig(text, prefix);
}

// Reads the arguments of one operation into the step. vecInts holds its numbers by position and
// without names, so the order in which each case pushes them is fixed: changing it here changes
// which argument a number becomes. A new Op needs a case of its own, or its arguments end up
// reported as unknown members.
void ReadCallArgs(Members& m, Step& s, const std::string& strBaseDir) {
    auto ints = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) s.vecInts.push_back(m.Int(name, INT32_MIN, INT32_MAX));
    };
    switch (s.op) {
        // Nothing more to read for these: the port, and for OpenPort the window and player
        // settings, were taken by ReadCall.
        case Op::GetDataCallback:
        case Op::GetDrawCallback:
        case Op::GetDrawCallbackEx:
        case Op::GetPortContext:
        case Op::GetDataKind:
        case Op::GetNotifyState:
        case Op::OpenPort:
        case Op::ClosePort:
            break;
        case Op::SetRuleConfig:
            ReadRuleConfig(m, s);
            break;
        case Op::InputEventInfo:
            ReadAlarm(m, s);
            break;
        case Op::SetInfoTextLabels: {
            // Both labels must be given, but either may be null. The flag keeps a null apart from
            // an empty string, which the string alone could not.
            auto text = [&](const char* name, bool& bNull, std::string& out) {
                const Json::Value& v = m.Need(name);
                bNull = v.isNull();
                if (!bNull) out = ToString(v, name);
            };
            text("first", s.bNullFirst, s.strFirst);
            text("second", s.bNullSecond, s.strSecond);
            break;
        }
        case Op::SetDisplayGroup:
            ints({"kind"});
            s.vecInts.push_back(m.Flag("enable"));
            break;
        case Op::QueryObjectContext:
        case Op::QueryObjectContextEx:
            ints({"a", "b"});
            break;
        case Op::SetObjectColor:
        case Op::SetElementColor:
            // "color" is a plain int32 in these two operations, so the "#RRGGBB" form is refused,
            // while SetPosReceiptColor accepts it. The order is id, color, default, and
            // SetElementColor adds the command as a fourth number.
            ints({"id", "color"});
            s.vecInts.push_back(m.Flag("default"));
            if (s.op == Op::SetElementColor) ints({"command"});
            break;
        case Op::EnablePolylineOverlay:
        case Op::EnableLineOverlay:
        case Op::EnableTextOverlay:
        case Op::EnableCircleOverlay:
        case Op::EnablePosReceipt:
        case Op::EnableImageOverlay:
        case Op::EnableNotify:
            // Only true or false will do here, unlike the "enable" of SetDisplayGroup, where Flag
            // lets any int32 through.
            s.vecInts.push_back(m.Bool("enable") ? 1 : 0);
            break;
        case Op::SetPolylineOverlay:
            s.vecPolylines = ToPolylines(m.Need("polylines"), "polylines");
            s.vecInts.push_back(m.Bool("ex", false) ? 1 : 0);
            break;
        case Op::SetLineOverlay:
            s.vecLines = ToLines(m.Need("lines"), "lines");
            break;
        case Op::SetTextOverlay:
        case Op::SetCircleOverlay:
            s.stuLabel = ToTextInfo(m.Need("label"), "label");
            break;
        case Op::SetPosReceiptMode:
        case Op::SetScaleMode:
            ints({"mode"});
            break;
        case Op::SetPosReceiptColor:
            s.vecInts.push_back(ToColor(m.Need("color"), "color"));
            break;
        case Op::SetImageOverlay:
            s.vecPaths = ToPaths(m.Need("paths"), "paths", strBaseDir);
            break;
        case Op::UpdateImageOverlay:
            s.vecImages = ToImages(m.Need("images"), "images");
            break;
        case Op::SetDefaultVideoSize:
            ints({"width", "height"});
            break;
        case Op::SetNotifyCallback:
            ints({"param"});
            // Both default to true, so a plain call asks for a callback and a user pointer; a
            // scenario has to say false to go without one.
            s.bNotifyCallback = m.Bool("callback", true);
            s.bNotifyUser = m.Bool("user", true);
            break;
    }
}

// Reads a "call" step. The caller has already set the kind to Call, and opening and closing
// replace it, so they are played just as the "open" and "close" steps are. The kind must be
// settled before "expect" is looked at, because those two refuse it.
void ReadCall(Members& m, Step& s, const std::string& strBaseDir) {
    const std::string name = m.String("op");
    const std::optional<Op> op = OpByName(name);
    if (!op) Throw("unknown operation " + Quote(name));
    s.op = *op;
    // Opening and closing bring the port's window, surface and player along.
    if (s.op == Op::OpenPort) {
        s.kind = StepKind::Open;
        s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX));
        ReadOpen(m, s);
    } else if (s.op == Op::ClosePort) {
        s.kind = StepKind::Close;
        s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX));
    } else if (OpTakesPort(s.op)) {
        s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX));
    }
    ReadCallArgs(m, s, strBaseDir);
    if (const Json::Value* expect = m.Find("expect")) {
        // These are the open and close steps, which stop the replay on any answer but 0.
        if (s.kind == StepKind::Open || s.kind == StepKind::Close)
            Throw(name + " takes no \"expect\": any answer but 0 stops the replay");
        // Whatever the operation answers, the expectation is kept as one number: an int as itself,
        // a boolean as 1 or 0.
        switch (OpResult(s.op)) {
            case ResultKind::None:
                Throw(name + " answers nothing, so there is nothing to \"expect\"");
            case ResultKind::Int:
                s.nExpect = ToInt(*expect, "expect", INT32_MIN, INT32_MAX);
                break;
            case ResultKind::Bool:
                s.nExpect = ToBool(*expect, "expect") ? 1 : 0;
                break;
            case ResultKind::Pointer:
                // An address is not the same from run to run, so a scenario can only expect that
                // there is one or that there is none.
                if (!expect->isBool())
                    Throw("\"expect\" of " + name + " is true (an address) or false (null)");
                s.nExpect = expect->asBool() ? 1 : 0;
                break;
        }
    }
}

// Builds the block of a "data" step, either from raw base64, which works for any kind, or from
// content whose form depends on the kind: text or JSON for 5, counts and a grid for 16, object
// records for all others.
void ReadData(Members& m, Step& s) {
    s.nKind = static_cast<int>(m.Int("kind", INT32_MIN, INT32_MAX));
    s.nParam = static_cast<int>(m.Int("param", INT32_MIN, INT32_MAX, 0));
    if (m.Has("base64")) {
        for (const char* other : {"json", "text", "objects", "total", "counts", "grid"})
            if (m.Has(other)) Throw("give the block as \"base64\" or by its content, not both");
        s.vecBytes = ToBytes(m.Need("base64"), "base64");
    } else if (s.nKind == 5) {
        // "base64" cannot be present here, since the branch above took it; it is listed so that
        // the message for a missing member names every choice. Index 0 is "json", and the only
        // other answer possible is "text".
        if (m.OneOf({"json", "text", "base64"}) == 0) {
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            writer["emitUTF8"] = true;
            const std::string text = Json::writeString(writer, m.Need("json"));
            s.vecBytes.assign(text.begin(), text.end());
        } else {
            const std::string text = m.String("text");
            if (text.find('\0') != std::string::npos) Throw("\"text\" holds a NUL byte");
            s.vecBytes.assign(text.begin(), text.end());
        }
    } else if (s.nKind == 16) {
        const auto total = static_cast<uint16_t>(m.Int("total", 0, 0xFFFF));
        std::vector<uint16_t> counts;
        const Json::Value& c = ToArray(m.Need("counts"), "counts", kMaxRecords);
        for (Json::ArrayIndex i = 0; i < c.size(); ++i)
            counts.push_back(static_cast<uint16_t>(ToInt(c[i], Index("counts", i), 0, 0xFFFF)));
        // At most 0xFFFF rows, and as many cells in a row, so that both sizes fit the uint16_t
        // they are cast to below.
        const Json::Value& g = ToArray(m.Need("grid"), "grid", 0xFFFF);
        std::vector<uint8_t> cells;
        size_t nCols = 0;
        for (Json::ArrayIndex r = 0; r < g.size(); ++r) {
            const std::string at = Index("grid", r);
            const Json::Value& row = ToArray(g[r], at, 0xFFFF);
            // The first row sets the width that all others must match, because the cells are
            // stored in one run with no row ends. Rows of 3, 3 and 2 cells fail at "grid[2]". An
            // empty grid has no rows and no columns.
            if (r == 0) nCols = row.size();
            if (row.size() != nCols)
                Throw(Quote(at) + " holds " + std::to_string(row.size()) +
                      " cells; the rows before it hold " + std::to_string(nCols));
            // Tested before the row is added, so the cells collected never exceed the size of a
            // block, however many rows follow.
            if (cells.size() + row.size() > kMaxBlockBytes) Throw("\"grid\" is larger than a block may be");
            for (Json::ArrayIndex k = 0; k < row.size(); ++k)
                cells.push_back(static_cast<uint8_t>(ToInt(row[k], Index(at, k), 0, 255)));
        }
        std::optional<std::vector<uint8_t>> block = PackCrowdCounts(
            total, counts, static_cast<uint16_t>(g.size()), static_cast<uint16_t>(nCols), cells);
        if (!block) Throw("the crowd counts do not fit a count record");
        s.vecBytes = std::move(*block);
    } else {
        // As with kind 5, "base64" is named only for the message; without "objects" this throws.
        // An empty array is accepted and gives a block made from no records.
        m.OneOf({"objects", "base64"});
        const Json::Value& objects = ToArray(m.Need("objects"), "objects", kMaxRecords);
        std::vector<ObjectRecordSpec> records;
        for (Json::ArrayIndex i = 0; i < objects.size(); ++i)
            records.push_back(ToObjectRecord(objects[i], Index("objects", i)));
        s.vecBytes = PackObjectRecords(records);
    }
    // Covers every form above. The length test on the base64 text does not replace it, and packed
    // objects or JSON have had no test of their total size until now.
    if (s.vecBytes.size() > kMaxBlockBytes)
        Throw("the block is larger than " + std::to_string(kMaxBlockBytes) + " bytes");
}

// Picks the reader by the "step" member, then lets Done refuse whatever none of them read. That is
// why a member that belongs to another kind of step, such as "fps" on a "render", stops the
// replay.
void ReadStepMembers(Members& m, Step& s, const std::string& strBaseDir) {
    const std::string name = m.String("step");
    // A lambda and not a read for every step, because a "call" needs a port only when its
    // operation takes one.
    auto port = [&] { s.nPort = static_cast<int>(m.Int("port", INT32_MIN, INT32_MAX)); };
    if (name == "open") {
        s.kind = StepKind::Open;
        s.op = Op::OpenPort;
        port();
        ReadOpen(m, s);
    } else if (name == "close") {
        s.kind = StepKind::Close;
        s.op = Op::ClosePort;
        port();
    } else if (name == "resize") {
        s.kind = StepKind::Resize;
        port();
        s.nWidth = static_cast<int>(m.Int("width", 1, kMaxWindowSide));
        s.nHeight = static_cast<int>(m.Int("height", 1, kMaxWindowSide));
    } else if (name == "player") {
        s.kind = StepKind::Player;
        port();
        // What is not given stays empty, and the player then keeps its present value. A step with
        // neither would do nothing, so it is refused.
        if (auto fps = m.OptInt("fps", INT32_MIN, INT32_MAX)) s.nFrameRate = static_cast<int>(*fps);
        if (auto frame = m.OptInt("frame", INT32_MIN, INT32_MAX)) s.nFrameNumber = static_cast<int>(*frame);
        if (!s.nFrameRate && !s.nFrameNumber) Throw("give \"fps\", \"frame\" or both");
    } else if (name == "render") {
        s.kind = StepKind::Render;
        port();
        s.nFrames = static_cast<int>(m.Int("frames", 1, kMaxFramesPerStep, 1));
        if (const Json::Value* type = m.Find("type")) {
            s.bTyped = true;
            s.nDrawType = static_cast<int>(ToInt(*type, "type", INT32_MIN, INT32_MAX));
        }
        // By default a frame is drawn through the typed callback exactly when "type" is given.
        // "typed": true alone selects that callback with the step's initial draw type, and
        // "typed": false selects the plain one even beside a "type".
        s.bTyped = m.Bool("typed", s.bTyped);
    } else if (name == "call") {
        s.kind = StepKind::Call;
        ReadCall(m, s, strBaseDir);
    } else if (name == "data") {
        s.kind = StepKind::Data;
        port();
        ReadData(m, s);
    } else {
        Throw("unknown step " + Quote(name) + " (open, close, resize, player, render, call, data)");
    }
    m.Done();
}

}  // namespace

const char* OpName(Op op) {
    return Info(op).szName;
}

// The name must match exactly, case included; the text after a miss is left to the caller.
std::optional<Op> OpByName(std::string_view name) {
    for (const OpInfo& info : kOps)
        if (name == info.szName) return info.op;
    return std::nullopt;
}

ResultKind OpResult(Op op) {
    return Info(op).result;
}
bool OpTakesPort(Op op) {
    return Info(op).bPort;
}

// Reads one line. True with bStep set means that step holds a new step; true with bStep false
// means a blank line or a comment. On false strError says what is wrong, and step is left as it
// was.
bool ReadStep(std::string_view line, int nLine, const std::string& strBaseDir, Step& step, bool& bStep,
              std::string& strError) {
    bStep = false;
    try {
        size_t first = 0;
        // Skipping '\r' makes an empty line of a file with CRLF line ends count as blank. The
        // length limit is tested only after this, so it does not apply to comments.
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r'))
            ++first;
        if (first == line.size() || line[first] == '#') return true;
        if (line.size() > kMaxLineBytes)
            Throw("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");

        Json::CharReaderBuilder builder;
        // Strict JSON, so that a slip is reported and not read as something else: a member given
        // twice is an error where the later would otherwise replace the earlier, and so is text
        // after the closing brace. The stack limit bounds how deep the parser may recurse on
        // nested values.
        builder["collectComments"] = false;
        builder["strictRoot"] = true;
        builder["allowSingleQuotes"] = false;
        builder["failIfExtra"] = true;
        builder["rejectDupKeys"] = true;
        builder["allowSpecialFloats"] = false;
        builder["stackLimit"] = 200;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(line.data(), line.data() + line.size(), &root, &errors)) {
            // The reader writes "* Line 1, Column N\n  what\n" per error; keep the first, on one line.
            std::string column;
            const size_t at = errors.find("Column ");
            if (at != std::string::npos) {
                const size_t end = errors.find_first_not_of("0123456789", at + 7);
                column = " at column " + errors.substr(at + 7, end - (at + 7));
            }
            std::string what;
            const size_t nl = errors.find('\n');
            if (nl != std::string::npos) {
                const size_t begin = errors.find_first_not_of(' ', nl + 1);
                if (begin != std::string::npos) what = errors.substr(begin, errors.find('\n', begin) - begin);
            }
            Throw("invalid JSON" + column + (what.empty() ? std::string() : ": " + what));
        }
        // Filled on the side and moved out only after ReadStepMembers has accepted every member,
        // so a failure halfway leaves no half-read step with the caller.
        Step s;
        s.nLine = nLine;
        Members m(root, "");
        ReadStepMembers(m, s, strBaseDir);
        step = std::move(s);
        bStep = true;
        return true;
    } catch (const Fail& fail) {
        // Fail is not a std::exception and needs its own handler. bad_alloc is one, so it has to
        // be caught before the general handler, which would report it as invalid JSON.
        strError = fail.strMessage;
    } catch (const std::bad_alloc&) {
        strError = "out of memory";
    } catch (const std::exception& e) {
        // JsonCpp reports a nesting deeper than its limit by throwing.
        strError = std::string("invalid JSON: ") + e.what();
    }
    return false;
}

// Stops at the first bad line and reports its number, leaving scenario untouched. Blank lines and
// comments are counted although they make no step, so the numbers match what an editor shows.
bool ReadScenario(std::string_view text, const std::string& strBaseDir, Scenario& scenario,
                  ReadError& error) {
    try {
        Scenario out;
        int nLine = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            // The last line may lack its newline, and a newline at the very end starts no further
            // line: "a\nb" and "a\nb\n" both count two lines.
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            ++nLine;
            Step step;
            bool bStep = false;
            std::string strError;
            if (!ReadStep(text.substr(pos, end - pos), nLine, strBaseDir, step, bStep, strError)) {
                error = ReadError{nLine, strError};
                return false;
            }
            if (bStep) {
                if (step.kind == StepKind::Render) {
                    // The running total is tested at each render step, so the error names the line
                    // that goes over the limit. It is also the total that the progress bar
                    // measures against.
                    out.nFramesTotal += step.nFrames;
                    if (out.nFramesTotal > kMaxFramesTotal) {
                        error = ReadError{nLine, "the scenario renders more than " +
                                                     std::to_string(kMaxFramesTotal) + " frames"};
                        return false;
                    }
                }
                out.vecSteps.push_back(std::move(step));
            }
            pos = end + 1;
        }
        out.nLines = nLine;
        scenario = std::move(out);
        return true;
    } catch (const std::exception&) {
        error = ReadError{0, "out of memory"};
        return false;
    }
}

}  // namespace replay
