/*
 * Turns parsed JSON values into the records handed to the overlay calls, into decoded byte blocks
 * and into the fields of an object record. The readers take a value with its path and extend the
 * path for nested elements, so an error names the exact spot, such as "lines[2].points[0][1]".
 * Objects are read through Members and closed with Done(), which refuses members nobody read. The
 * first bad value throws Fail through Throw, so a caller gets a complete result or none.
 */
#include "ClientRecords.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "scenario/Step.h"

namespace scenario {

// The length is checked on the text, so an oversized block is refused before it is decoded. With a
// limit of 4 bytes, for example, (4 + 2) / 3 * 4 lets 8 characters through.
std::vector<uint8_t> ToBytes(const Json::Value& v, const std::string& path) {
    const std::string text = ToString(v, path);
    // The padded length of the largest block: its last group of 1 or 2 bytes takes 4 characters.
    if (text.size() > (kMaxBlockBytes + 2) / 3 * 4) Throw(Quote(path) + " is longer than a block may be");
    std::optional<std::vector<uint8_t>> bytes = DecodeBase64(text);
    if (!bytes) Throw(Quote(path) + " is not valid base64");
    return std::move(*bytes);
}

namespace {

// An empty array is accepted and gives no points; the order of the points is kept.
std::vector<POINT> ToPoints(const Json::Value& v, const std::string& path) {
    ToArray(v, path, kMaxRecords);
    std::vector<POINT> points;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        const Json::Value& p = v[i];
        const std::string at = Index(path, i);
        // The size is checked before p[0u] and p[1u] are read, so a point with one or three
        // numbers is an error and is neither filled up nor cut.
        if (!p.isArray() || p.size() != 2) Throw(Quote(at) + " must be a point [x, y]");
        // LONG has 32 bits here, so a value that passed the INT32 bounds survives the cast
        // unchanged.
        points.push_back(POINT{static_cast<LONG>(ToInt(p[0u], Index(at, 0), INT32_MIN, INT32_MAX)),
                               static_cast<LONG>(ToInt(p[1u], Index(at, 1), INT32_MIN, INT32_MAX))});
    }
    return points;
}

}  // namespace

// Each member has a default, so an empty object is a valid label: at 0, 0, with no text, and
// shown.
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
    // Done() has to stay after the last read: a member counts as known only once Find has marked
    // it, so a new member must be read above this call.
    m.Done();
    return info;
}

namespace {

// Reads what lines and polylines have in common; only "points" is required. It leaves Done() to
// ToRecords, because ToLines still reads "text" afterwards.
template <typename Record>
void ReadLineCommon(Members& m, Record& r) {
    r.clrLine = m.Color("color", 0);
    r.nLineWidth = static_cast<int>(m.Int("width", INT32_MIN, INT32_MAX, 1));
    r.nOrder = static_cast<int>(m.Int("order", INT32_MIN, INT32_MAX, 0));
    r.vecPoints = ToPoints(m.Need("points"), m.Path("points"));
}

// An array of records, each an object read member by member by readMembers, and checked for
// members it does not know.
template <typename Record, typename ReadMembers>
std::vector<Record> ToRecords(const Json::Value& v, const std::string& path, ReadMembers readMembers) {
    ToArray(v, path, kMaxRecords);
    std::vector<Record> records;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
        // A fresh Members for each element keeps the marks of one record from hiding an unknown
        // member in the next.
        Members m(v[i], Index(path, i));
        Record r;
        readMembers(m, r);
        m.Done();
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace

std::vector<VKM::LineInfo> ToLines(const Json::Value& v, const std::string& path) {
    return ToRecords<VKM::LineInfo>(v, path, [](Members& m, VKM::LineInfo& line) {
        ReadLineCommon(m, line);
        line.strText = Utf8ToUtf16(m.String("text", ""));
    });
}

std::vector<VKM::PolylineInfo> ToPolylines(const Json::Value& v, const std::string& path) {
    return ToRecords<VKM::PolylineInfo>(
        v, path, [](Members& m, VKM::PolylineInfo& polyline) { ReadLineCommon(m, polyline); });
}

// Unlike a label's, an image's position has no default: leaving out "x" or "y" is an error.
std::vector<VKM::ImageInfo> ToImages(const Json::Value& v, const std::string& path) {
    return ToRecords<VKM::ImageInfo>(v, path, [](Members& m, VKM::ImageInfo& image) {
        image.nX = static_cast<int>(m.Int("x", INT32_MIN, INT32_MAX));
        image.nY = static_cast<int>(m.Int("y", INT32_MIN, INT32_MAX));
        image.nImageType = static_cast<int>(m.Int("type", INT32_MIN, INT32_MAX, 0));
        image.bAltImage = m.Bool("alt", false);
        image.nOrder = static_cast<int>(m.Int("order", INT32_MIN, INT32_MAX, 0));
        image.bShow = m.Bool("show", true);
    });
}

namespace {

// A path with a root of its own ("/x", and on Windows "C:\x" and "\x" too) is taken as it is.
std::string ResolvePath(const std::string& path, const std::string& strBaseDir) {
    // An empty path stays empty: joined to the folder it would name the folder itself, and
    // CallSetImageOverlay treats an empty entry as no file to look for.
    if (path.empty() || std::filesystem::path(path).has_root_path() || strBaseDir.empty()) return path;
    return (std::filesystem::path(strBaseDir) / path).string();
}

}  // namespace

// Accepts at most 64 paths and keeps their order, empty ones included, so each path stays at its
// index in the array.
std::vector<std::string> ToPaths(const Json::Value& v, const std::string& path,
                                 const std::string& strBaseDir) {
    ToArray(v, path, 64);
    std::vector<std::string> paths;
    for (Json::ArrayIndex i = 0; i < v.size(); ++i)
        paths.push_back(ResolvePath(ToString(v[i], Index(path, i)), strBaseDir));
    return paths;
}

// The header is built in layers: the bytes of "header" come first, then "id", "type" and "flags"
// overwrite their own part of it. The order matters, since a header copied later would wipe out
// the single fields.
ObjectRecordFields ToObjectRecord(const Json::Value& v, const std::string& path) {
    Members m(v, path);
    ObjectRecordFields r;
    if (const Json::Value* header = m.Find("header")) {
        std::vector<uint8_t> bytes = ToBytes(*header, m.Path("header"));
        if (bytes.size() != kObjectHeaderBytes) Throw(Quote(m.Path("header")) + " must decode to 12 bytes");
        std::copy(bytes.begin(), bytes.end(), r.header.begin());
    }
    // Writes the low nBytes of value, lowest byte first, whatever the byte order of the machine:
    // type 0x0102 puts 02 at offset 4 and 01 at offset 5.
    auto put = [&r](size_t at, uint32_t value, int nBytes) {
        for (int i = 0; i < nBytes; ++i) r.header[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    if (auto id = m.OptInt("id", INT32_MIN, INT32_MAX)) put(0, static_cast<uint32_t>(*id), 4);
    if (auto type = m.OptInt("type", 0, 0xFFFF)) put(4, static_cast<uint32_t>(*type), 2);
    // Starts from the flags already in the header, so that without "flags" or "gone" the bytes are
    // written back as they were.
    uint32_t flags = r.header[6] | (r.header[7] << 8);
    if (auto given = m.OptInt("flags", 0, 0xFFFF)) flags = static_cast<uint32_t>(*given);
    // Only sets the lowest bit: "flags" 0x0102 with "gone" true gives 0x0103, while "gone" false
    // leaves a bit set by "flags" or "header" alone.
    if (m.Bool("gone", false)) flags |= 0x0001;
    put(6, flags, 2);

    std::array<bool, kObjectGroups> given{};
    // Stores n coordinates in group g and refuses a group given twice, so "box" together with a
    // non-null first element of "groups" is an error and neither silently wins.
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
        // A null element skips its group, which lets a later one be given by position: [null,
        // null, [1, 2, 3, 4]] fills group 2 only.
        for (Json::ArrayIndex g = 0; g < groups->size(); ++g)
            if (!(*groups)[g].isNull())
                group(static_cast<int>(g), (*groups)[g], Index(m.Path("groups"), g), 4);
    }
    if (const Json::Value* box = m.Find("box")) group(0, *box, m.Path("box"), 4);
    // A point sets only the first two values of group 1; the other two are not touched here.
    if (const Json::Value* at = m.Find("at")) group(1, *at, m.Path("at"), 2);
    m.Done();
    return r;
}

}  // namespace scenario
