// The text layouts a thread has drawn, kept by font and text so that the labels of a frame are
// not laid out again in the next: a busy frame's distinct labels (hundreds) are all served, within
// a bounded memory per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_engine.h"

namespace w32::text {

class KeptLayouts {
public:
    // Most layouts kept, and most bytes they may hold together: their glyphs' coverage (counted in
    // each layout that holds a glyph, so the glyphs they keep alive past the glyph cache's own
    // budget stay below it), their glyph lists and their texts. One layout holds at most
    // kMaxLayoutBytes, so that a label of a few large glyphs does not push out hundreds of small ones.
    static constexpr size_t kMaxLayouts = 1024;
    static constexpr size_t kMaxBytes = size_t(4) << 20;
    static constexpr size_t kMaxLayoutBytes = size_t(256) << 10;

    // The layout kept for the text in the font, or null; found, it becomes the most recent.
    const Layout* find(std::string_view font_key, std::u16string_view text);
    // Keeps a copy of a layout with every glyph's ink (drawn anywhere, it gives the pixels a fresh
    // one would), making room by dropping the least recently used; one that would not fit is not
    // kept. Never throws: a copy that runs out of memory is not kept.
    void keep(std::string_view font_key, std::u16string_view text, const Layout& lay) noexcept;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        uint64_t hash = 0;
        std::string key;
        std::u16string text;
        Layout lay;
        size_t bytes = 0;
        uint32_t newer = kNone, older = kNone;  // the recency list
    };
    static uint64_t hash_of(std::string_view font_key, std::u16string_view text);
    void unlink(uint32_t i);
    void link_newest(uint32_t i);
    void drop(uint32_t i);

    std::vector<Entry> m_entries;  // slots, reused; those on m_free hold nothing
    std::vector<uint32_t> m_free;
    std::unordered_map<uint64_t, uint32_t> m_index;  // by hash; a collision replaces the older entry
    uint32_t m_newest = kNone, m_oldest = kNone;
    size_t m_bytes = 0;
};

}  // namespace w32::text
