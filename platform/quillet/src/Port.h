// One engine port: its analysis state and the operations the entries perform on it. Every
// operation takes the port's own lock, so feeds and frames of one port may come from several
// threads at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Model.h"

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
};

// Answers of the object-context query.
struct ObjectContextAnswer {
    bool found = false;
    HeldObject object;
    int heldCount = 0;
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
    int AddObjects(int nKind, const std::vector<ObjectRecord>& records);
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
    int m_hold[3] = {0, kDefaultHoldFrames, kDefaultHoldFrames};
    COLORREF m_kindColor[4] = {};
    std::map<int, COLORREF> m_typeColors;
    std::map<int32_t, COLORREF> m_idColors;
    bool m_items[kMaxItem + 1] = {};
    int m_track = 0;
    RuleSet m_configRules;
    RuleSet m_streamRules;
    std::map<std::pair<int, int32_t>, HeldObject> m_objects;
    std::vector<HeldText> m_texts;  // arrival order: later texts lie on top
    std::optional<HeldEvent> m_event;
};

}  // namespace quillet
