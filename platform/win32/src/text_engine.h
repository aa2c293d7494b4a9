// Font realisation and glyph rendering: fontconfig picks the faces, FreeType renders them.
// Realised fonts and their glyphs are cached here, as GDI caches them, so that creating
// the same LOGFONT again (per label, per frame) costs a lookup.
#pragma once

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
};

// The cache identity of a logical font.
std::string font_key(const LOGFONTW& lf);

// Lays out UTF-16 text in the font; false when no face could be realised. Thread-safe.
bool layout(const LOGFONTW& lf, const std::string& key, std::u16string_view text, Layout& out);

}  // namespace w32::text
