// Font realisation and glyph rendering: fontconfig picks the faces, FreeType renders them.
// Realised fonts and their glyphs are cached here, as GDI caches them, so that creating
// the same LOGFONT again (per label, per frame) costs a lookup.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace w32::text {

// A rendered glyph: 8-bit coverage, placed relative to the pen position on the baseline.
struct Glyph {
    int left = 0;  // columns right of the pen position
    int top = 0;   // rows above the baseline
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;  // width * height, row by row
};

struct PlacedGlyph {
    std::shared_ptr<const Glyph> glyph;
    int64_t x = 0;  // pen position relative to the start of the text
};

struct Layout {
    std::vector<PlacedGlyph> glyphs;
    int64_t width = 0;  // sum of the advances
    int ascent = 0;     // baseline below the top of the cell
    int height = 0;     // cell height
    // Every glyph carries its ink: drawn anywhere, the layout gives the pixels a fresh one would
    // (a fresh one leaves out the ink that falls outside its visible part, and drawing clips it).
    bool all_ink = false;
};

// The cache identity of a logical font: what realisation reads, as raw bytes, held inline so that
// creating a font (for every label of every frame) allocates nothing for it.
class FontKey {
public:
    FontKey() = default;
    explicit FontKey(const LOGFONTW& lf);
    std::string_view view() const { return {m_bytes.data(), m_size}; }

private:
    std::array<char, LF_FACESIZE * sizeof(WCHAR) + 2 * sizeof(int32_t) + 1> m_bytes{};
    uint8_t m_size = 0;
};

// The part of a text's surroundings where its ink may be drawn, relative to the top-left of its
// cell: columns [left, right), rows [top, bottom). Glyphs wholly outside it are laid out by their
// advance alone and not rendered; the default is nothing visible, for measuring.
struct Visible {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Lays out UTF-16 text in the font; false when no face could be realised. Thread-safe.
bool layout(const LOGFONTW& lf, std::string_view key, std::u16string_view text, const Visible& visible,
            Layout& out);

struct CacheStats {
    long long rendered = 0;        // glyphs rendered since the process started
    long long rendered_bytes = 0;  // their coverage bytes
    size_t bytes = 0;              // coverage bytes the cache holds
    size_t budget = 0;             // the most it may hold
    size_t characters = 0;         // characters whose shapes (advance, ink box) are known
    size_t character_budget = 0;
};
CacheStats cache_stats();

}  // namespace w32::text
