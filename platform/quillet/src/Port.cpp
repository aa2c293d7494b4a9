#include "Port.h"

#include <algorithm>
#include <limits>

namespace quillet {

bool is_known_item(int nItem) {
    switch (nItem) {
        case kItemDetectRegion:
        case kItemDetectLine:
        case kItemObjectBox:
        case kItemObjectId:
        case kItemDirection:
        case kItemStatRegion:
        case kItemTexts:
        case kItemEvent:
        case kItemRuleName:
        case kItemTextOutline:
            return true;
        default:
            return false;
    }
}

namespace {

const COLORREF kDefaultColors[4] = {0, RGB(255, 200, 0), RGB(255, 64, 64), RGB(0, 255, 0)};

// Counts one frame for a held item; false when it has had its last frame.
bool age(int& remaining) {
    if (remaining < 0) return true;
    return --remaining > 0;
}

}  // namespace

Port::Port() {
    for (int i = 0; i <= kMaxItem; ++i) m_items[i] = is_known_item(i);
    for (int k = 1; k <= 3; ++k) m_kindColor[k] = kDefaultColors[k];
}

COLORREF Port::DefaultColor(int nKind) const {
    return kDefaultColors[nKind];
}

int Port::HoldFor(int nKind) const {
    // A hold of 0 keeps items until new data replaces them.
    return m_hold[nKind] == 0 ? -1 : m_hold[nKind];
}

int Port::SetKindColor(int nKind, int nItem, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (nKind < kKindObjects || nKind > kKindRules) return -1;
    // The component opens every port with an all-zero color: that means "the default".
    const bool bDefault = r == 0 && g == 0 && b == 0 && a == 0;
    std::lock_guard lock(m_mutex);
    if (nItem == -1) {
        m_kindColor[nKind] = bDefault ? DefaultColor(nKind) : RGB(r, g, b);
        return 0;
    }
    // Items of the object kind are object types; the other kinds have no items.
    if (nKind != kKindObjects || nItem < 0 || nItem > 0xFFFF) return -1;
    if (bDefault) {
        m_typeColors.erase(nItem);
        return 0;
    }
    if (m_typeColors.size() >= kMaxKindColors && !m_typeColors.contains(nItem)) return -1;
    m_typeColors[nItem] = RGB(r, g, b);
    return 0;
}

int Port::SetHoldFrames(int nKind, int nFrames) {
    if (nKind != kKindObjects && nKind != kKindEvents) return -1;
    if (nFrames < 0) return -1;
    std::lock_guard lock(m_mutex);
    m_hold[nKind] = nFrames;
    return 0;
}

int Port::SwitchItem(int nItem, bool bOn) {
    if (!is_known_item(nItem)) return -1;
    std::lock_guard lock(m_mutex);
    m_items[nItem] = bOn;
    return 0;
}

int Port::SetTrack(int nValue) {
    if (nValue < 0) return -1;
    std::lock_guard lock(m_mutex);
    m_track = std::min(nValue, kMaxTrackPoints);
    return 0;
}

int Port::SetObjectColor(int32_t nId, COLORREF color, bool bCustom) {
    std::lock_guard lock(m_mutex);
    if (!bCustom) {
        m_idColors.erase(nId);
        return 0;
    }
    if (m_idColors.size() >= kMaxObjectColors && !m_idColors.contains(nId)) return -1;
    m_idColors[nId] = color & 0x00FFFFFFu;
    return 0;
}

int Port::AddObjects(int nKind, const std::vector<ObjectRecord>& records) {
    std::lock_guard lock(m_mutex);
    const int hold = HoldFor(kKindObjects);
    int taken = 0;
    for (const ObjectRecord& rec : records) {
        const auto key = std::make_pair(nKind, rec.id);
        if (rec.flags & kObjectFlagGone) {
            m_objects.erase(key);
            ++taken;
            continue;
        }
        auto it = m_objects.find(key);
        if (it == m_objects.end()) {
            if (m_objects.size() >= kMaxObjects) continue;
            it = m_objects.emplace(key, HeldObject{}).first;
            it->second.kind = nKind;
            it->second.id = rec.id;
        }
        HeldObject& obj = it->second;
        obj.type = rec.type;
        obj.flags = rec.flags;
        std::copy(std::begin(rec.groups[0]), std::end(rec.groups[0]), obj.box);
        // Group 1 names the point the track follows; all zero means the box's centre.
        Point at{rec.groups[1][0], rec.groups[1][1]};
        if (at == Point{} && rec.groups[1][2] == 0 && rec.groups[1][3] == 0)
            at = Point{(rec.groups[0][0] + rec.groups[0][2]) / 2, (rec.groups[0][1] + rec.groups[0][3]) / 2};
        if (obj.track.empty() || obj.track.back() != at) obj.track.push_back(at);
        while (obj.track.size() > static_cast<size_t>(kMaxTrackPoints)) obj.track.pop_front();
        obj.remaining = hold;
        ++taken;
    }
    return taken;
}

int Port::AddTexts(std::vector<HeldText> texts) {
    std::lock_guard lock(m_mutex);
    const int hold = HoldFor(kKindEvents);
    int taken = 0;
    for (HeldText& t : texts) {
        // A text at the place of a held one replaces it: labels that are sent again and again
        // (counts, receipts) do not pile up.
        std::erase_if(m_texts, [&](const HeldText& h) { return h.x == t.x && h.y == t.y; });
        if (t.bytes.empty()) continue;  // an empty text only clears its place
        if (m_texts.size() >= static_cast<size_t>(kMaxTexts)) m_texts.erase(m_texts.begin());
        t.remaining = hold;
        m_texts.push_back(std::move(t));
        ++taken;
    }
    return taken;
}

void Port::SetConfigRules(RuleSet rules) {
    std::lock_guard lock(m_mutex);
    m_configRules = std::move(rules);
}

void Port::SetStreamRules(RuleSet rules) {
    std::lock_guard lock(m_mutex);
    m_streamRules = std::move(rules);
}

void Port::SetEvent(std::optional<HeldEvent> event) {
    std::lock_guard lock(m_mutex);
    if (event) event->remaining = HoldFor(kKindEvents);
    m_event = std::move(event);
}

ObjectContextAnswer Port::QueryObject(int32_t x, int32_t y) {
    std::lock_guard lock(m_mutex);
    ObjectContextAnswer answer;
    answer.heldCount = static_cast<int>(m_objects.size());
    long long best = std::numeric_limits<long long>::max();
    for (const auto& [key, obj] : m_objects) {
        const int l = std::min(obj.box[0], obj.box[2]), r = std::max(obj.box[0], obj.box[2]);
        const int t = std::min(obj.box[1], obj.box[3]), b = std::max(obj.box[1], obj.box[3]);
        if (x < l || x > r || y < t || y > b) continue;
        // The smallest box that holds the point is the one meant: boxes nest (a face in a person).
        const long long area = static_cast<long long>(r - l) * (b - t);
        if (area < best) {
            best = area;
            answer.found = true;
            answer.object = obj;
        }
    }
    return answer;
}

void Port::TakeFrame(FrameSnapshot& s) {
    std::lock_guard lock(m_mutex);
    s.configRules = m_configRules;
    s.streamRules = m_streamRules;
    std::copy(std::begin(m_items), std::end(m_items), s.items);
    s.track = m_track;
    std::copy(std::begin(m_kindColor), std::end(m_kindColor), s.kindColor);
    // Assignments into the caller's snapshot of the last frame: maps, vectors, tracks and
    // strings reuse what they hold, so a steady frame allocates next to nothing.
    s.typeColors = m_typeColors;
    s.idColors = m_idColors;

    const size_t keep = static_cast<size_t>(m_track);
    size_t n = 0;
    s.objects.resize(m_objects.size());
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        // Every field of the held object, the track assigned into the storage it had.
        HeldObject& copy = s.objects[n++];
        const HeldObject& held = it->second;
        copy.kind = held.kind;
        copy.id = held.id;
        copy.type = held.type;
        copy.flags = held.flags;
        std::copy(std::begin(held.box), std::end(held.box), copy.box);
        copy.remaining = held.remaining;
        const auto from = held.track.size() > keep ? held.track.end() - static_cast<std::ptrdiff_t>(keep)
                                                   : held.track.begin();
        copy.track.assign(from, held.track.end());
        it = age(it->second.remaining) ? std::next(it) : m_objects.erase(it);
    }
    s.texts = m_texts;
    std::erase_if(m_texts, [](HeldText& t) { return !age(t.remaining); });
    s.event.reset();
    if (m_event) {
        s.event = m_event;
        if (!age(m_event->remaining)) m_event.reset();
    }
}

int Port::HoldFrames(int nKind) {
    std::lock_guard lock(m_mutex);
    return (nKind == kKindObjects || nKind == kKindEvents) ? m_hold[nKind] : -1;
}

int Port::Track() {
    std::lock_guard lock(m_mutex);
    return m_track;
}

size_t Port::ObjectCount() {
    std::lock_guard lock(m_mutex);
    return m_objects.size();
}

size_t Port::TextCount() {
    std::lock_guard lock(m_mutex);
    return m_texts.size();
}

}  // namespace quillet
