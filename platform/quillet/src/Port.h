// One engine port: its analysis state and the operations the entries perform on it. Every
// operation takes the port's own lock, so feeds and frames of one port may come from several
// threads at once; only the hold times, set before every data block, are atomics of their own.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Model.h"
#include "PreparedText.h"

namespace quillet {

// What one frame draws, copied out of the port so that drawing holds no lock.
struct FrameSnapshot {
    RuleSet configRules;
    RuleSet streamRules;
    std::vector<HeldObject> objects;  // with at most the track value's number of track points
    std::vector<HeldText> texts;
    std::optional<HeldEvent> event;
    bool items[kMaxItem + 1] = {};
    int track = 0;
    COLORREF kindColor[4] = {};
    std::map<int, COLORREF> typeColors;
    std::map<int32_t, COLORREF> idColors;
    std::shared_ptr<TextCache> textCache;  // the port's prepared texts
};

// Answers of the object-context query (the object without its track).
struct ObjectContextAnswer {
    bool found = false;
    HeldObject object;
    int32_t trackPoints = 0;
    int heldCount = 0;
};

// The objects of a port: slots that keep their track storage when an object goes, so that a
// steady stream of records allocates nothing, and an open-addressed index by kind and id.
class ObjectTable {
public:
    // The records at p, n of them (each kObjectRecordSize bytes), read where they lie.
    void Add(int nKind, const uint8_t* p, int n, int hold);
    // Copies the held objects in kind and id order, with at most keep track points each, then
    // counts one frame for each.
    void TakeFrame(std::vector<HeldObject>& out, size_t keep);
    ObjectContextAnswer Query(int32_t x, int32_t y) const;
    size_t Size() const { return m_count; }

private:
    // A record's type, flags, box and track point are kept as the bytes it brought: a record
    // that repeats its box and point is known by one comparison, and the type and flags are one
    // store. The slot is one cache line.
    struct alignas(64) Slot {
        uint8_t coords[16] = {};    // the box group, then the track point group, little-endian
        uint8_t typeFlags[4] = {};  // type, then flags, little-endian
        int32_t kind = kNoKind;
        int32_t id = 0;
        int remaining = 0;
        Point last;         // the track's newest point, when it has one
        uint16_t head = 0;  // the oldest point, once the ring is full
        uint16_t size = 0;  // points held, at most kMaxTrackPoints
        bool used = false;
        std::unique_ptr<Point[]> ring;  // kMaxTrackPoints, made when the slot is first used
    };
    static_assert(sizeof(Slot) == 64, "a slot is one cache line");
    static constexpr int32_t kNoKind = -1;  // the kind of an unused slot: the entries refuse it
    static constexpr size_t kIndexSize = 2 * kMaxObjects;  // a power of two, at most half full
    size_t Home(int nKind, int32_t id) const;
    int Find(int nKind, int32_t id) const;
    void Remove(int slot);
    // Takes the box and point of the record at p into s, and the point into its track.
    void Move(Slot& s, const uint8_t* p);
    static HeldObject Held(const Slot& s);
    // A record the quick road of Add does not take: a new object, one that goes, or one whose
    // place in the block changed; hint, when given, learns the object's slot.
    void AddOne(int nKind, const uint8_t* p, int* hint, int hold);
    template <typename Visit>
    void InOrder(Visit&& visit);

    std::vector<Slot> m_slots;
    std::vector<int> m_free;
    std::vector<int16_t> m_index;  // slot numbers, -1 for none
    std::vector<int> m_order;      // scratch: used slots in kind and id order
    // The slot each record of the last block went to, by its place in the block: a stream sends
    // its objects in the same order block after block, so most are found without the index.
    std::vector<int> m_hint;
    size_t m_count = 0;
};

class Port {
public:
    Port();

    int SetKindColor(int nKind, int nItem, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    int SetHoldFrames(int nKind, int nFrames);
    int SwitchItem(int nItem, bool bOn);
    int SetTrack(int nValue);
    int SetObjectColor(int32_t nId, COLORREF color, bool bCustom);

    // Takes records of one data call; returns how many were taken.
    // Takes the n records at p (each kObjectRecordSize bytes) of one data call.
    void AddObjects(int nKind, const uint8_t* p, int n);
    int AddTexts(std::vector<HeldText> texts);
    void SetConfigRules(RuleSet rules);
    void SetStreamRules(RuleSet rules);
    void SetEvent(std::optional<HeldEvent> event);  // nullopt clears

    ObjectContextAnswer QueryObject(int32_t x, int32_t y);

    // Copies what this frame shows into s (a snapshot of an earlier frame, whose storage is
    // reused, or a new one), then counts the frame: held items lose one frame and those that
    // reach zero go.
    void TakeFrame(FrameSnapshot& s);

    int HoldFrames(int nKind);
    int Track();
    size_t ObjectCount();
    size_t TextCount();

private:
    int HoldFor(int nKind) const;
    COLORREF DefaultColor(int nKind) const;

    std::mutex m_mutex;
    std::atomic<int> m_hold[3] = {0, kDefaultHoldFrames, kDefaultHoldFrames};  // set without the lock
    COLORREF m_kindColor[4] = {};
    std::map<int, COLORREF> m_typeColors;
    std::map<int32_t, COLORREF> m_idColors;
    bool m_items[kMaxItem + 1] = {};
    int m_track = 0;
    RuleSet m_configRules;
    RuleSet m_streamRules;
    ObjectTable m_objects;
    std::vector<HeldText> m_texts;  // arrival order: later texts lie on top
    std::optional<HeldEvent> m_event;
    // Goes with the port: a frame still drawing keeps it only until it ends.
    std::shared_ptr<TextCache> m_textCache = std::make_shared<TextCache>();
};

}  // namespace quillet
