/*
 * Stores finished text layouts in reusable slots and hands them out again. A hash index leads to a
 * slot, and a linked list of slot numbers keeps the order of last use. find moves a hit to the
 * newest end, while keep drops slots from the oldest end until the new copy fits.
 */
#include "text_layouts.h"

#include <functional>
#include <new>

namespace w32::text {

uint64_t KeptLayouts::hash_of(std::string_view font_key, std::u16string_view text) {
    const std::string_view chars(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    const uint64_t h = std::hash<std::string_view>{}(chars);
    // Without the multiplier, a key and a text with the same bytes would cancel to 0.
    return h ^ (std::hash<std::string_view>{}(font_key)*0x9E3779B97F4A7C15ull);
}

const Layout* KeptLayouts::find(std::string_view font_key, std::u16string_view text) {
    const auto it = m_index.find(hash_of(font_key, text));
    if (it == m_index.end()) return nullptr;
    const uint32_t i = it->second;
    Entry& e = m_entries[i];
    // Different pairs can share a hash, so the full strings decide; a collision is a miss.
    if (e.text != text || e.key != font_key) return nullptr;
    if (m_newest != i) {
        unlink(i);
        link_newest(i);
    }
    // Points into m_entries: a later keep may move or reuse the slot.
    return &e.lay;
}

void KeptLayouts::keep(std::string_view font_key, std::u16string_view text, const Layout& lay) noexcept {
    if (!lay.all_ink) return;
    size_t bytes = font_key.size() + text.size() * sizeof(char16_t) + lay.glyphs.size() * sizeof(PlacedGlyph);
    for (const PlacedGlyph& pg : lay.glyphs) bytes += pg.glyph->coverage.size();
    if (bytes > kMaxLayoutBytes) return;
    const uint64_t hash = hash_of(font_key, text);
    // One slot per hash: with the old one left in, emplace below would insert nothing.
    if (const auto it = m_index.find(hash); it != m_index.end()) drop(it->second);
    // With 200,000 new bytes, slots go until m_bytes is at most 3,994,304.
    while (m_oldest != kNone && (m_index.size() >= kMaxLayouts || m_bytes + bytes > kMaxBytes))
        drop(m_oldest);
    uint32_t i = kNone;
    try {
        if (m_free.empty()) {
            m_free.reserve(m_entries.size() + 1);  // so that dropping the new slot again cannot fail
            m_entries.emplace_back();
            m_free.push_back(uint32_t(m_entries.size() - 1));
        }
        i = m_free.back();
        Entry& e = m_entries[i];
        e.key.assign(font_key);
        e.text.assign(text);
        e.lay = lay;
        m_index.emplace(hash, i);
    } catch (const std::bad_alloc&) {
        if (i != kNone) m_entries[i] = Entry{};  // stays free, holding nothing
        return;
    }
    // The slot leaves the free list only after everything that can throw is done.
    m_free.pop_back();
    Entry& e = m_entries[i];
    e.hash = hash;
    e.bytes = bytes;
    m_bytes += bytes;
    link_newest(i);
}

// At either end of the list there is no neighbour to patch, so m_newest or m_oldest moves instead.
void KeptLayouts::unlink(uint32_t i) {
    Entry& e = m_entries[i];
    (e.newer == kNone ? m_newest : m_entries[e.newer].older) = e.older;
    (e.older == kNone ? m_oldest : m_entries[e.older].newer) = e.newer;
    e.newer = e.older = kNone;
}

void KeptLayouts::link_newest(uint32_t i) {
    Entry& e = m_entries[i];
    e.older = m_newest;
    e.newer = kNone;
    (m_newest == kNone ? m_oldest : m_entries[m_newest].newer) = i;
    m_newest = i;
}

void KeptLayouts::drop(uint32_t i) {
    unlink(i);
    // Needs the entry's hash, so it comes before the reset below.
    m_index.erase(m_entries[i].hash);
    m_bytes -= m_entries[i].bytes;
    // Lets the glyphs go and gives the room back: a slot that once held a long text holds nothing
    // of it while it holds a short one.
    m_entries[i] = Entry{};
    m_free.push_back(i);  // room reserved when the slot was made
}

}  // namespace w32::text
