// The glyph cache: the characters each realised font knows, and their rendered coverage within a
// budget.
#include "text_engine.h"

#include "text_faces.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace w32::text {
namespace {

constexpr size_t kMaxGlyphsPerFont = 4096;
// Characters known (their shapes) in all fonts together: about 200 bytes each, so that many
// fonts of many distinct characters (random text in many sizes) hold a few megabytes, not 50.
constexpr size_t kMaxGlyphs = 16384;
// Coverage bytes all cached glyphs may hold together. A CJK glyph at the size cap is about 4 MB,
// so a count alone would let a few labels of large, distinct characters pin gigabytes.
constexpr size_t kMaxGlyphBytes = size_t(64) << 20;

// One character of a font: its shape (advance and a box that holds its ink, no coverage), always
// known once the character was laid out, and its rendered coverage, kept while the budget allows.
struct GlyphSlot {
    std::shared_ptr<const Glyph> shape;
    std::shared_ptr<const Glyph> ink;
    FT_Face face = nullptr;  // owned by the font
    FT_UInt index = 0;
    int box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;  // pen-relative, rows up
    uint64_t last_use = 0;
    size_t key_pos = 0;  // in the font's glyph_keys
    size_t ink_pos = 0;  // in the engine's inked list, when ink is set
};

// A realised font and the characters it knows.
struct RealFont : FontFaces {
    std::unordered_map<char32_t, GlyphSlot> glyphs;
    std::vector<char32_t> glyph_keys;  // the keys of glyphs, for picking one at random
    // The slots of recently laid-out characters by their low bits, so that a label's characters
    // are found by one comparison instead of a hash look-up each; cleared with the slot.
    struct Recent {
        char32_t cp = 0;
        GlyphSlot* slot = nullptr;
    };
    std::array<Recent, 256> recent{};
    uint64_t last_use = 0;
};

// The bitmap's coverage into g, 0-255 a pixel; false (g left empty) for a mode it cannot read.
bool copy_coverage(const FT_Bitmap& bm, Glyph& g) {
    int levels = 0;
    switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
            levels = 2;
            break;
        case FT_PIXEL_MODE_GRAY2:
            levels = 4;
            break;
        case FT_PIXEL_MODE_GRAY4:
            levels = 16;
            break;
        case FT_PIXEL_MODE_GRAY:
            levels = std::clamp(int(bm.num_grays), 2, 256);
            break;
        default:
            return false;
    }
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    const int bits = bm.pixel_mode == FT_PIXEL_MODE_MONO    ? 1
                     : bm.pixel_mode == FT_PIXEL_MODE_GRAY2 ? 2
                     : bm.pixel_mode == FT_PIXEL_MODE_GRAY4 ? 4
                                                            : 8;
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
        uint8_t* dst = g.coverage.data() + ptrdiff_t(y) * g.width;
        for (int x = 0; x < g.width; ++x) {
            const int bit = x * bits;
            const int v = (src[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1);
            dst[x] = uint8_t(std::min(255, v * 255 / (levels - 1)));
        }
    }
    return true;
}

class Engine {
public:
    bool layout(const LOGFONTW& lf, std::string_view key, std::u16string_view text, const Visible& visible,
                Layout& out) {
        std::lock_guard lock(m_mutex);
        if (!m_faces.ok()) return false;
        RealFont* font = realise(lf, key);
        if (!font) return false;
        // Ink is only ever drawn inside the cell's rows.
        const int64_t rows_top = std::max<int64_t>(visible.top, 0);
        const int64_t rows_bottom = std::min<int64_t>(visible.bottom, font->height);
        out.ascent = font->ascent;
        out.height = font->height;
        out.width = 0;
        out.glyphs.clear();
        out.glyphs.reserve(text.size());
        out.all_ink = true;
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            GlyphSlot* slot = glyph_slot(*font, cp);
            if (!slot) continue;
            // A glyph whose ink cannot reach the visible part is placed by its shape alone.
            const int64_t left = out.width + slot->box_left, right = out.width + slot->box_right;
            const int64_t top = font->ascent - int64_t(slot->box_top);
            const int64_t bottom = font->ascent - int64_t(slot->box_bottom);
            std::shared_ptr<const Glyph> g = slot->shape;
            bool inked = false;
            if (left < visible.right && right > visible.left && top < rows_bottom && bottom > rows_top)
                if (std::shared_ptr<const Glyph> ink = glyph_ink(*font, *slot)) {
                    g = std::move(ink);
                    inked = true;
                }
            out.all_ink = out.all_ink && inked;
            out.glyphs.push_back(PlacedGlyph{g, out.width});
            out.width += g->advance;
        }
        return true;
    }

private:
    RealFont* realise(const LOGFONTW& lf, std::string_view key) {
        ++m_clock;
        if (auto it = m_fonts.find(key); it != m_fonts.end()) {
            it->second->last_use = m_clock;
            return it->second.get();
        }
        auto font = std::make_unique<RealFont>();
        if (!m_faces.realise(lf, *font)) return nullptr;
        font->last_use = m_clock;
        if (m_fonts.size() >= kMaxFonts) {
            auto oldest = std::min_element(m_fonts.begin(), m_fonts.end(), [](const auto& a, const auto& b) {
                return a.second->last_use < b.second->last_use;
            });
            drop_font_ink(*oldest->second);
            m_slots -= oldest->second->glyphs.size();
            m_fonts.erase(oldest);
        }
        RealFont* raw = font.get();
        m_fonts.emplace(std::string(key), std::move(font));
        return raw;
    }

    // The character's slot, its shape known.
    GlyphSlot* glyph_slot(RealFont& f, char32_t cp) {
        RealFont::Recent& recent = f.recent[cp & 0xFF];
        if (recent.slot && recent.cp == cp) {
            recent.slot->last_use = m_clock;
            return recent.slot;
        }
        if (auto it = f.glyphs.find(cp); it != f.glyphs.end()) {
            it->second.last_use = m_clock;
            recent = {cp, &it->second};
            return &it->second;
        }
        FT_UInt index = 0;
        FT_Face face = m_faces.face_for(f, cp, index);
        // Room is made where it can be; a text with more distinct characters than the bounds
        // still gets every one, and the next texts bring the count back down.
        if (f.glyphs.size() >= kMaxGlyphsPerFont) evict_slot(f);
        if (m_slots >= kMaxGlyphs) evict_any_slot();
        // A character no face has is drawn as the font's missing-glyph shape, as GDI does.
        auto shape = std::make_shared<Glyph>();
        GlyphSlot slot;
        slot.face = face;
        slot.index = index;
        // With lfWidth, the advance is the one the glyph has at the em's own (square) size, as
        // hinted there, scaled; the face goes back to its scaled size afterwards.
        int64_t em_advance = -1;
        if (f.width_den > 0 && FT_Set_Char_Size(face, f.char_h, f.char_h, 72, 72) == 0) {
            if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
                em_advance = std::max<int64_t>(0, (face->glyph->advance.x + 32) >> 6);
            size_face(f, face);
        }
        if (FT_Load_Glyph(face, index, load_flags(f, face)) == 0) {
            FT_GlyphSlot gs = face->glyph;
            shape->advance = int((gs->advance.x + 32) >> 6);
            if (em_advance >= 0)  // the em's own advance scaled to the width, rounded up
                shape->advance = int(std::min<int64_t>(
                    (em_advance * f.width_num + f.width_den - 1) / f.width_den, int64_t(1) << 24));
            if (gs->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_BBox cbox;
                FT_Outline_Get_CBox(&gs->outline, &cbox);
                // The rendered bitmap lies inside the control box rounded out; two pixels more
                // keep any rounding of the renderer's own on the safe side.
                slot.box_left = int(cbox.xMin >> 6) - 2;
                slot.box_right = int((cbox.xMax + 63) >> 6) + 2;
                slot.box_top = int((cbox.yMax + 63) >> 6) + 2;
                slot.box_bottom = int(cbox.yMin >> 6) - 2;
            } else if (gs->format == FT_GLYPH_FORMAT_BITMAP) {  // from a strike: its box is its ink
                slot.box_left = gs->bitmap_left;
                slot.box_right = int(std::min<int64_t>(int64_t(gs->bitmap_left) + gs->bitmap.width, INT_MAX));
                slot.box_top = gs->bitmap_top;
                slot.box_bottom = int(std::max<int64_t>(int64_t(gs->bitmap_top) - gs->bitmap.rows, INT_MIN));
            }
        }
        slot.shape = std::move(shape);
        slot.last_use = m_clock;
        slot.key_pos = f.glyph_keys.size();
        f.glyph_keys.push_back(cp);
        ++m_slots;
        GlyphSlot* made = &f.glyphs.emplace(cp, std::move(slot)).first->second;
        recent = {cp, made};
        return made;
    }

    // The slot's rendered glyph, rendered now when it is not cached. It is cached while the
    // budget allows, making room by dropping other glyphs picked at random: a working set just
    // above the budget then keeps most of its glyphs from one frame to the next, where dropping
    // the oldest (or everything) would render every glyph again in every frame.
    std::shared_ptr<const Glyph> glyph_ink(RealFont& f, GlyphSlot& slot) {
        if (slot.ink) return slot.ink;
        auto g = std::make_shared<Glyph>(*slot.shape);
        if (FT_Load_Glyph(slot.face, slot.index, load_flags(f, slot.face)) == 0) {
            FT_GlyphSlot gs = slot.face->glyph;
            ++m_rendered;
            // A strike's glyph is a bitmap already (rendering leaves it as it is), often of one
            // bit a pixel: its pixels are fully covered or not at all.
            if (FT_Render_Glyph(gs, FT_RENDER_MODE_NORMAL) == 0 && copy_coverage(gs->bitmap, *g)) {
                g->left = gs->bitmap_left;
                g->top = gs->bitmap_top;
            }
        }
        const size_t bytes = g->coverage.size();
        m_rendered_bytes += bytes;
        while (m_glyph_bytes + bytes > kMaxGlyphBytes)
            if (!evict_ink()) return g;  // drawn this time, not kept
        slot.ink = g;
        slot.ink_pos = m_inked.size();
        m_inked.push_back({&f, f.glyph_keys[slot.key_pos]});
        m_glyph_bytes += bytes;
        return g;
    }

    // Tries a few random picks for a glyph not used by the layout under way.
    template <typename Pick>
    bool pick_unused(size_t n, Pick&& pick) {
        for (int attempt = 0; attempt < 8 && n > 0; ++attempt)
            if (pick(size_t(next_random() % n))) return true;
        return false;
    }

    bool evict_ink() {
        return pick_unused(m_inked.size(), [&](size_t i) {
            auto [font, cp] = m_inked[i];
            GlyphSlot& slot = font->glyphs.at(cp);
            if (slot.last_use == m_clock) return false;
            drop_ink(*font, slot);
            return true;
        });
    }

    bool evict_slot(RealFont& f) {
        return pick_unused(f.glyph_keys.size(), [&](size_t i) {
            const char32_t cp = f.glyph_keys[i];
            GlyphSlot& slot = f.glyphs.at(cp);
            if (slot.last_use == m_clock) return false;
            if (slot.ink) drop_ink(f, slot);
            const char32_t moved = f.glyph_keys.back();
            f.glyph_keys[slot.key_pos] = moved;
            f.glyphs.at(moved).key_pos = slot.key_pos;
            f.glyph_keys.pop_back();
            if (RealFont::Recent& r = f.recent[cp & 0xFF]; r.cp == cp) r = {};
            f.glyphs.erase(cp);
            --m_slots;
            return true;
        });
    }

    // A character of a font picked at random, the fonts weighed by how many they know.
    void evict_any_slot() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            size_t n = size_t(next_random() % m_slots);
            for (auto& [key, font] : m_fonts) {
                if (n < font->glyphs.size()) {
                    if (evict_slot(*font)) return;
                    break;
                }
                n -= font->glyphs.size();
            }
        }
    }

    // Glyphs in use live on in their layouts.
    void drop_ink(RealFont& f, GlyphSlot& slot) {
        (void)f;
        m_glyph_bytes -= slot.ink->coverage.size();
        const auto moved = m_inked.back();
        m_inked[slot.ink_pos] = moved;
        moved.first->glyphs.at(moved.second).ink_pos = slot.ink_pos;
        m_inked.pop_back();
        slot.ink.reset();
    }

    void drop_font_ink(RealFont& f) {
        for (char32_t cp : f.glyph_keys)
            if (GlyphSlot& slot = f.glyphs.at(cp); slot.ink) drop_ink(f, slot);
    }

    // A fixed-seed generator: the same calls keep the same glyphs.
    uint64_t next_random() {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 7;
        m_random ^= m_random << 17;
        return m_random;
    }

    std::mutex m_mutex;  // FreeType faces and the caches are used by one thread at a time
    FaceRealiser m_faces;
    // Found by the key's bytes as they lie in the font object, without a string made for it.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
    };
    std::unordered_map<std::string, std::unique_ptr<RealFont>, KeyHash, std::equal_to<>> m_fonts;
    uint64_t m_clock = 0;
    size_t m_glyph_bytes = 0;                             // coverage bytes of every cached rendered glyph
    std::vector<std::pair<RealFont*, char32_t>> m_inked;  // the slots with a rendered glyph
    uint64_t m_random = 0x9E3779B97F4A7C15ull;
    long long m_rendered = 0;
    size_t m_slots = 0;  // characters known in all fonts
    long long m_rendered_bytes = 0;

public:
    CacheStats stats() {
        std::lock_guard lock(m_mutex);
        return {m_rendered, m_rendered_bytes, m_glyph_bytes, kMaxGlyphBytes, m_slots, kMaxGlyphs};
    }
};

Engine& engine() {
    // Never destroyed: faces may be in use by other libraries' static destructors.
    static Engine* const instance = new Engine;
    return *instance;
}

}  // namespace

bool layout(const LOGFONTW& lf, std::string_view key, std::u16string_view text, const Visible& visible,
            Layout& out) {
    try {
        return engine().layout(lf, key, text, visible, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CacheStats cache_stats() {
    return engine().stats();
}

}  // namespace w32::text
