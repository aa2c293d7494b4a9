#include "Port.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Decode.h"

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

size_t ObjectTable::Home(int nKind, int32_t id) const {
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(nKind)) << 32) | static_cast<uint32_t>(id);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 40) & (kIndexSize - 1);
}

int ObjectTable::Find(int nKind, int32_t id) const {
    if (m_index.empty()) return -1;
    for (size_t i = Home(nKind, id);; i = (i + 1) & (kIndexSize - 1)) {
        const int slot = m_index[i];
        if (slot < 0) return -1;
        const Slot& s = m_slots[slot];
        if (s.id == id && s.kind == nKind) return slot;
    }
}

void ObjectTable::Remove(int slot) {
    Slot& s = m_slots[slot];
    size_t i = Home(s.kind, s.id);
    while (m_index[i] != slot) i = (i + 1) & (kIndexSize - 1);
    // Backward-shift deletion: every entry after the hole that may sit in it moves up, so that
    // no probe meets a hole before its key.
    for (size_t j = (i + 1) & (kIndexSize - 1); m_index[j] >= 0; j = (j + 1) & (kIndexSize - 1)) {
        const Slot& o = m_slots[m_index[j]];
        const size_t home = Home(o.kind, o.id);
        if (((j - home) & (kIndexSize - 1)) >= ((j - i) & (kIndexSize - 1))) {
            m_index[i] = m_index[j];
            i = j;
        }
    }
    m_index[i] = -1;
    s.used = false;
    s.kind = kNoKind;
    s.size = 0;  // the ring keeps its room for the next object
    s.head = 0;
    m_free.push_back(slot);
    --m_count;
}

static_assert(kMaxTrackPoints <= UINT16_MAX, "a track's size and head are 16-bit");

void ObjectTable::Move(Slot& s, const uint8_t* p) {
    const uint8_t* c = p + kQltObjectCoordOffset;
    memcpy(s.coords, c, sizeof s.coords);
    // The point is read from the record, not from the copy just stored.
    Point at{read_le16(c + 8), read_le16(c + 10)};
    if (at == Point{} && read_le16(c + 12) == 0 && read_le16(c + 14) == 0)
        at = Point{(read_le16(c) + read_le16(c + 4)) / 2, (read_le16(c + 2) + read_le16(c + 6)) / 2};
    if (s.size > 0 && s.last == at) return;
    s.last = at;
    if (s.size < kMaxTrackPoints) {
        s.ring[s.size++] = at;
        return;
    }
    s.ring[s.head] = at;
    if (++s.head == kMaxTrackPoints) s.head = 0;
}

HeldObject ObjectTable::Held(const Slot& s) {
    HeldObject obj;
    obj.kind = s.kind;
    obj.id = s.id;
    obj.type = read_le16u(s.typeFlags);
    obj.flags = read_le16u(s.typeFlags + 2);
    for (int k = 0; k < 4; ++k) obj.box[k] = read_le16(s.coords + 2 * k);
    obj.remaining = s.remaining;
    return obj;
}

void ObjectTable::AddOne(int nKind, const uint8_t* p, int* hint, int hold) {
    const ObjectRecord rec = read_object_record(p);
    int slot = Find(nKind, rec.id);
    if (rec.flags & kObjectFlagGone) {
        if (slot >= 0) Remove(slot);
        return;
    }
    if (slot < 0) {
        if (m_count >= static_cast<size_t>(kMaxObjects)) return;
        if (m_free.empty()) {
            m_slots.emplace_back();
            slot = static_cast<int>(m_slots.size()) - 1;
        } else {
            slot = m_free.back();
            m_free.pop_back();
        }
        Slot& s = m_slots[slot];
        s.used = true;
        s.kind = nKind;
        s.id = rec.id;
        // A track's room is made once, when its slot is first used, and kept from then on.
        if (!s.ring) s.ring = std::make_unique<Point[]>(kMaxTrackPoints);
        size_t i = Home(nKind, rec.id);
        while (m_index[i] >= 0) i = (i + 1) & (kIndexSize - 1);
        m_index[i] = static_cast<int16_t>(slot);
        ++m_count;
    }
    if (hint) *hint = slot;
    Slot& s = m_slots[slot];
    memcpy(s.typeFlags, p + 4, sizeof s.typeFlags);
    Move(s, p);  // a new object's track is empty, so its point is taken whatever its bytes
    s.remaining = hold;
}

void ObjectTable::Add(int nKind, const uint8_t* p, int n, int hold) {
    if (m_index.empty()) m_index.assign(kIndexSize, -1);
    const int nHinted = std::min(n, kMaxObjects);
    if (m_hint.size() < static_cast<size_t>(nHinted)) m_hint.resize(nHinted, -1);
    // Held here, as the stores into slots could otherwise be taken to change the vectors.
    Slot* slots = m_slots.data();
    int* hints = m_hint.data();
    for (int r = 0; r < n; ++r, p += kObjectRecordSize) {
        // The quick road: the slot of this place in the last block still holds this object (a
        // key is held in one slot only, so a used slot with the key is the one the index would
        // find), and the object stays. An unused slot's kind is kNoKind, which no record has.
        const int32_t id = read_le32(p);
        const int h = r < nHinted ? hints[r] : -1;
        if (__builtin_expect(h >= 0 && slots[h].id == id && slots[h].kind == nKind &&
                                 !(read_le16u(p + 6) & kObjectFlagGone),
                             1)) {
            Slot& s = slots[h];
            memcpy(s.typeFlags, p + 4, sizeof s.typeFlags);
            // Box and point as they were: the track's newest point is theirs already.
            if (memcmp(s.coords, p + kQltObjectCoordOffset, sizeof s.coords) != 0) Move(s, p);
            s.remaining = hold;
            continue;
        }
        AddOne(nKind, p, r < nHinted ? &hints[r] : nullptr, hold);
        slots = m_slots.data();
    }
}

template <typename Visit>
void ObjectTable::InOrder(Visit&& visit) {
    m_order.clear();
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].used) m_order.push_back(static_cast<int>(i));
    std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const Slot &x = m_slots[a], &y = m_slots[b];
        return x.kind != y.kind ? x.kind < y.kind : x.id < y.id;
    });
    for (int slot : m_order) visit(slot);
}

void ObjectTable::TakeFrame(std::vector<HeldObject>& out, size_t keep) {
    out.resize(m_count);
    size_t n = 0;
    InOrder([&](int slot) {
        Slot& s = m_slots[slot];
        // Every field of the held object, the track assigned into the storage the copy had.
        HeldObject& copy = out[n++];
        std::vector<Point> track = std::move(copy.track);
        copy = Held(s);
        copy.track = std::move(track);
        const size_t size = s.size, take = std::min(keep, size);
        copy.track.resize(take);
        if (take > 0) {
            // The newest take points: from start to the ring's end, then on from its beginning.
            const size_t start = (s.head + size - take) % size, first = std::min(take, size - start);
            std::copy_n(s.ring.get() + start, first, copy.track.begin());
            std::copy_n(s.ring.get(), take - first, copy.track.begin() + first);
        }
        if (!age(s.remaining)) Remove(slot);
    });
}

ObjectContextAnswer ObjectTable::Query(int32_t x, int32_t y) const {
    ObjectContextAnswer answer;
    answer.heldCount = static_cast<int>(m_count);
    long long best = std::numeric_limits<long long>::max();
    const Slot* found = nullptr;
    for (const Slot& s : m_slots) {
        if (!s.used) continue;
        const HeldObject obj = Held(s);
        const int l = std::min(obj.box[0], obj.box[2]), r = std::max(obj.box[0], obj.box[2]);
        const int t = std::min(obj.box[1], obj.box[3]), b = std::max(obj.box[1], obj.box[3]);
        if (x < l || x > r || y < t || y > b) continue;
        // The smallest box that holds the point is the one meant: boxes nest (a face in a person).
        // Of equal boxes, the first by kind and id.
        const long long area = static_cast<long long>(r - l) * (b - t);
        if (area < best ||
            (area == best && (s.kind != found->kind ? s.kind < found->kind : s.id < found->id))) {
            best = area;
            found = &s;
        }
    }
    if (found) {
        answer.found = true;
        answer.object = Held(*found);
        answer.trackPoints = found->size;
    }
    return answer;
}

Port::Port() {
    for (int i = 0; i <= kMaxItem; ++i) m_items[i] = is_known_item(i);
    for (int k = 1; k <= 3; ++k) m_kindColor[k] = kDefaultColors[k];
}

COLORREF Port::DefaultColor(int nKind) const {
    return kDefaultColors[nKind];
}

int Port::HoldFor(int nKind) const {
    // A hold of 0 keeps items until new data replaces them.
    const int hold = m_hold[nKind].load(std::memory_order_relaxed);
    return hold == 0 ? -1 : hold;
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
    // No lock: the data source sets both holds before every block it hands on.
    m_hold[nKind].store(nFrames, std::memory_order_relaxed);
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

void Port::AddObjects(int nKind, const uint8_t* p, int n) {
    std::lock_guard lock(m_mutex);
    m_objects.Add(nKind, p, n, HoldFor(kKindObjects));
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
    return m_objects.Query(x, y);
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

    m_objects.TakeFrame(s.objects, static_cast<size_t>(m_track));
    s.texts = m_texts;
    s.textCache = m_textCache;
    std::erase_if(m_texts, [](HeldText& t) { return !age(t.remaining); });
    s.event.reset();
    if (m_event) {
        s.event = m_event;
        if (!age(m_event->remaining)) m_event.reset();
    }
}

int Port::HoldFrames(int nKind) {
    return (nKind == kKindObjects || nKind == kKindEvents) ? m_hold[nKind].load(std::memory_order_relaxed)
                                                           : -1;
}

int Port::Track() {
    std::lock_guard lock(m_mutex);
    return m_track;
}

size_t Port::ObjectCount() {
    std::lock_guard lock(m_mutex);
    return m_objects.Size();
}

size_t Port::TextCount() {
    std::lock_guard lock(m_mutex);
    return m_texts.size();
}

}  // namespace quillet
