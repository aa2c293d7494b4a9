// What the engine keeps per port, in plain values: everything an entry receives is copied into
// these before the entry returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextLines.h"
#include "win32/types.h"

namespace quillet {

// Analysis coordinates live in a virtual 8192 x 8192 space, engine text positions and sizes in
// 1024 x 1024; both are stretched onto the window at draw time.
constexpr int kAnalysisSpace = 8192;
constexpr int kTextSpace = 1024;

// Bounds on what one port holds, so that no caller can make the engine grow without limit.
constexpr int kMaxPorts = 4096;
constexpr int kMaxObjects = 1024;
constexpr int kMaxTrackPoints = 256;
constexpr int kMaxTexts = 256;
constexpr int kMaxTextBytes = 64 * 1024;
constexpr int kMaxTextItemsPerCall = 4096;
constexpr int kMaxRules = 256;
constexpr int kMaxRulePoints = 256;
constexpr int kMaxStatRegions = 32;
constexpr int kMaxObjectColors = 4096;
constexpr int kMaxKindColors = 256;
constexpr int kMaxDataText = 64 * 1024 * 1024;
constexpr int kDefaultHoldFrames = 75;  // three seconds at 25 frames a second

// Kinds of SetHoldFrames and SetKindColor.
enum Kind { kKindObjects = 1, kKindEvents = 2, kKindRules = 3 };

// Display items of SwitchItem; the numbers are part of the engine's interface.
enum Item {
    kItemDetectRegion = 1,
    kItemDetectLine = 2,
    kItemObjectBox = 3,
    kItemObjectId = 4,
    kItemDirection = 5,
    kItemStatRegion = 6,
    kItemTexts = 7,
    kItemEvent = 8,
    kItemRuleName = 14,
    kItemTextOutline = 15,  // the contrasting outline around every text the engine draws
};
constexpr int kMaxItem = 16;
bool is_known_item(int nItem);

// Which code page a stored name is in: rule texts and the SDK's records are UTF-8, the client's
// alarm records and engine texts are ANSI (GBK).
enum class Encoding { Utf8, Ansi };

struct Name {
    std::string bytes;
    Encoding encoding = Encoding::Utf8;
    WSTRING wide;  // a UTF-8 name's UTF-16 form, made once when the name is read, not per frame
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct StatRegion {
    Name name;
    std::vector<Point> points;
};

struct Rule {
    Name name;
    std::string className;
    bool enabled = true;
    std::vector<Point> region;     // closed outline
    std::vector<Point> line;       // open polyline
    std::vector<Point> direction;  // polyline with an arrow head at its last point
    std::vector<StatRegion> statRegions;
};
using RuleSet = std::shared_ptr<const std::vector<Rule>>;

// What the engine reads of one object record: its id, type, flags, box (group 0) and
// the point its track follows (group 1, all zero for the box's centre).
struct ObjectRecord {
    int32_t id = 0;
    uint16_t type = 0;
    uint16_t flags = 0;
    int16_t box[4] = {};
    int16_t at[4] = {};
};
constexpr uint16_t kObjectFlagGone = 0x0001;  // the object has left: drop it and its track now

struct HeldObject {
    int kind = 0;  // the data call's kind argument (0 or 7 from the component)
    int32_t id = 0;
    uint16_t type = 0;
    uint16_t flags = 0;
    int16_t box[4] = {};       // left, top, right, bottom
    std::vector<Point> track;  // oldest first
    int remaining = 0;         // frames still to show; -1 keeps it until it is replaced
};

struct HeldText {
    std::string bytes;  // ANSI (GBK), drawn line by line
    // The bytes laid out in lines, once when the text arrives; shared by every frame's snapshot.
    std::shared_ptr<const std::vector<TextLine>> lines;
    int32_t x = 0, y = 0, size = 0;
    uint8_t r = 0, g = 0, b = 0;
    int remaining = 0;
};

struct HeldEvent {
    Name name;
    std::string state;  // ASCII
    int32_t alarmType = 0;
    int32_t objectCount = 0;
    int remaining = 0;
};

}  // namespace quillet
