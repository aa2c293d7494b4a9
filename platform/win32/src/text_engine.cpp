#include "text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>

#include "win32/codepage.h"

namespace w32::text {
namespace {

// Cells and em sizes above this are drawn at this size: larger glyphs would only cost memory.
constexpr double kMaxPixels = 2048;
constexpr int kDefaultCell = 16;  // lfHeight 0: GDI's "reasonable default"
constexpr size_t kMaxFonts = 64;
constexpr size_t kMaxGlyphsPerFont = 4096;
// Coverage bytes all cached glyphs may hold together. A CJK glyph at the size cap is about 4 MB,
// so a count alone would let a few labels of large, distinct characters pin gigabytes.
constexpr size_t kMaxGlyphBytes = size_t(64) << 20;
constexpr int kMaxFallbacks = 32;

struct FaceSource {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // one reference, owned

    FaceSource() = default;
    FaceSource(const FaceSource&) = delete;
    FaceSource& operator=(const FaceSource&) = delete;
    FaceSource(FaceSource&& o) noexcept : file(std::move(o.file)), index(o.index), charset(o.charset) {
        o.charset = nullptr;
    }
    ~FaceSource() {
        if (charset) FcCharSetDestroy(charset);
    }
};

// The faces fontconfig offers for one family and style, best first: the first is the font
// itself, the others cover what it lacks (the CJK fallback among them).
struct FaceSet {
    std::vector<FaceSource> faces;
};

struct RealFont {
    std::shared_ptr<const FaceSet> set;
    std::vector<FT_Face> faces;  // parallel to set->faces; null until opened
    std::vector<bool> tried;
    size_t primary = 0;
    FT_F26Dot6 char_w = 0, char_h = 0;
    int ascent = 0;
    int height = 0;
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> glyphs;
    size_t glyph_bytes = 0;  // coverage held by glyphs
    uint64_t last_use = 0;

    RealFont() = default;
    RealFont(const RealFont&) = delete;
    RealFont& operator=(const RealFont&) = delete;
    ~RealFont() {
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
    }
};

std::string utf8_of(const WCHAR* s, size_t n) {
    if (n == 0) return {};
    std::string out(n * 3, '\0');
    const int got = WideCharToMultiByte(CP_UTF8, 0, s, int(n), out.data(), int(out.size()), nullptr, nullptr);
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
}

size_t face_name_length(const LOGFONTW& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return n;
}

bool wants_cjk(const LOGFONTW& lf) {
    return lf.lfCharSet == GB2312_CHARSET || lf.lfCharSet == 136 /* CHINESEBIG5_CHARSET */;
}

class Engine {
public:
    Engine() { m_ok = FcInit() && FT_Init_FreeType(&m_library) == 0; }

    bool layout(const LOGFONTW& lf, const std::string& key, std::u16string_view text, Layout& out) {
        std::lock_guard lock(m_mutex);
        if (!m_ok) return false;
        RealFont* font = realise(lf, key);
        if (!font) return false;
        out.ascent = font->ascent;
        out.height = font->height;
        out.width = 0;
        out.glyphs.clear();
        out.glyphs.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            std::shared_ptr<const Glyph> g = glyph(*font, cp);
            if (!g) continue;
            out.glyphs.push_back(PlacedGlyph{g, out.width});
            out.width += g->advance;
        }
        return true;
    }

private:
    std::shared_ptr<const FaceSet> face_set(const LOGFONTW& lf) {
        const std::string family = utf8_of(lf.lfFaceName, face_name_length(lf));
        const bool bold = lf.lfWeight >= 600;
        const bool italic = lf.lfItalic != 0;
        const bool cjk = wants_cjk(lf);
        const std::string set_key = family + '\x1f' + char('0' + bold) + char('0' + italic) + char('0' + cjk);
        if (auto it = m_sets.find(set_key); it != m_sets.end()) return it->second;

        auto set = std::make_shared<FaceSet>();
        FcPattern* pat = FcPatternCreate();
        if (!pat) return nullptr;
        // An empty face name, like an unknown one, gives the default sans face.
        if (!family.empty())
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        if (cjk) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcFontSet* fonts = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
        FcPatternDestroy(pat);
        if (fonts) {
            for (int i = 0; i < fonts->nfont && int(set->faces.size()) < kMaxFallbacks; ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                FcCharSet* cs = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
                FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &cs);
                FaceSource src;
                src.file = reinterpret_cast<const char*>(file);
                src.index = index;
                src.charset = cs ? FcCharSetCopy(cs) : nullptr;
                set->faces.push_back(std::move(src));
            }
            FcFontSetDestroy(fonts);
        }
        if (m_sets.size() >= kMaxFonts) m_sets.clear();  // held sets live on in their fonts
        m_sets.emplace(set_key, set);
        return set;
    }

    FT_Face open_face(RealFont& f, size_t i) {
        if (f.tried[i]) return f.faces[i];
        f.tried[i] = true;
        const FaceSource& src = f.set->faces[i];
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, src.file.c_str(), src.index, &face) != 0) return nullptr;
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        f.faces[i] = face;
        return face;
    }

    bool size_face(const RealFont& f, FT_Face face) {
        return FT_Set_Char_Size(face, f.char_w, f.char_h, 72, 72) == 0;
    }

    // A fallback face at the primary face's size, so that its glyphs share the em.
    FT_Face fallback_face(RealFont& f, size_t i) {
        const bool fresh = !f.tried[i];
        FT_Face face = open_face(f, i);
        if (face && fresh && !size_face(f, face)) {
            FT_Done_Face(face);
            f.faces[i] = nullptr;
            return nullptr;
        }
        return face;
    }

    // GDI's reading of the logical size: lfHeight > 0 is the cell height (ascent + descent
    // from the font's Windows metrics), < 0 the em height; lfWidth is the average character
    // width (OS/2 xAvgCharWidth), 0 keeping the design's proportions.
    bool set_metrics(RealFont& f, FT_Face face, const LOGFONTW& lf) {
        const double upem = face->units_per_EM;
        double asc = 0, desc = 0, avg = 0;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
            avg = os2->xAvgCharWidth;
        }
        if (asc + desc <= 0) {
            asc = face->ascender;
            desc = -face->descender;
        }
        if (asc + desc <= 0) {
            asc = upem * 0.8;
            desc = upem * 0.2;
        }
        if (avg <= 0) avg = upem / 2;

        double h = lf.lfHeight;
        if (h == 0) h = kDefaultCell;
        h = std::clamp(h, -kMaxPixels, kMaxPixels);
        double ppem_y;
        if (h > 0) {
            ppem_y = h * upem / (asc + desc);
            f.height = int(h);
            f.ascent = int(std::lround(h * asc / (asc + desc)));
        } else {
            ppem_y = -h;
            f.ascent = int(std::lround(-h * asc / upem));
            f.height = f.ascent + int(std::lround(-h * desc / upem));
        }
        double w = std::fabs(double(lf.lfWidth));
        w = std::min(w, kMaxPixels);
        double ppem_x = w > 0 ? w * upem / avg : ppem_y;
        ppem_x = std::clamp(ppem_x, 1.0, kMaxPixels);
        ppem_y = std::clamp(ppem_y, 1.0, kMaxPixels);
        f.char_w = FT_F26Dot6(std::lround(ppem_x * 64));
        f.char_h = FT_F26Dot6(std::lround(ppem_y * 64));
        return size_face(f, face);
    }

    RealFont* realise(const LOGFONTW& lf, const std::string& key) {
        ++m_clock;
        if (auto it = m_fonts.find(key); it != m_fonts.end()) {
            it->second->last_use = m_clock;
            return it->second.get();
        }
        std::shared_ptr<const FaceSet> set = face_set(lf);
        if (!set || set->faces.empty()) return nullptr;
        auto font = std::make_unique<RealFont>();
        font->set = set;
        font->faces.assign(set->faces.size(), nullptr);
        font->tried.assign(set->faces.size(), false);
        bool ok = false;
        for (size_t i = 0; i < set->faces.size() && !ok; ++i) {
            FT_Face face = open_face(*font, i);
            if (!face) continue;
            if (set_metrics(*font, face, lf)) {
                font->primary = i;
                ok = true;
            } else {
                FT_Done_Face(face);
                font->faces[i] = nullptr;
            }
        }
        if (!ok) return nullptr;
        font->last_use = m_clock;
        if (m_fonts.size() >= kMaxFonts) {
            auto oldest = std::min_element(m_fonts.begin(), m_fonts.end(), [](const auto& a, const auto& b) {
                return a.second->last_use < b.second->last_use;
            });
            m_glyph_bytes -= oldest->second->glyph_bytes;
            m_fonts.erase(oldest);
        }
        RealFont* raw = font.get();
        m_fonts.emplace(key, std::move(font));
        return raw;
    }

    std::shared_ptr<const Glyph> glyph(RealFont& f, char32_t cp) {
        if (auto it = f.glyphs.find(cp); it != f.glyphs.end()) return it->second;
        FT_Face face = f.faces[f.primary];
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0) {
            // The first face, in fontconfig's order, that has the character.
            for (size_t i = 0; i < f.set->faces.size(); ++i) {
                if (i == f.primary) continue;
                const FcCharSet* cs = f.set->faces[i].charset;
                if (cs && !FcCharSetHasChar(cs, cp)) continue;
                FT_Face alt = fallback_face(f, i);
                if (!alt) continue;
                if (FT_UInt alt_index = FT_Get_Char_Index(alt, cp); alt_index != 0) {
                    face = alt;
                    index = alt_index;
                    break;
                }
            }
        }
        // A character no face has is drawn as the font's missing-glyph shape, as GDI does.
        auto g = std::make_shared<Glyph>();
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot slot = face->glyph;
            g->advance = int((slot->advance.x + 32) >> 6);
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
                slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bm = slot->bitmap;
                g->left = slot->bitmap_left;
                g->top = slot->bitmap_top;
                g->width = int(bm.width);
                g->height = int(bm.rows);
                g->coverage.resize(size_t(g->width) * size_t(g->height));
                for (int y = 0; y < g->height; ++y) {
                    const unsigned char* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
                    std::copy(src, src + g->width, g->coverage.begin() + ptrdiff_t(y) * g->width);
                }
            }
        }
        const size_t bytes = g->coverage.size();
        if (f.glyphs.size() >= kMaxGlyphsPerFont) drop_glyphs(f);
        if (m_glyph_bytes + bytes > kMaxGlyphBytes) {
            // Rare: every font starts its glyphs afresh. Glyphs in use live on in their texts.
            for (auto& [key, font] : m_fonts) drop_glyphs(*font);
        }
        f.glyphs.emplace(cp, g);
        f.glyph_bytes += bytes;
        m_glyph_bytes += bytes;
        return g;
    }

    void drop_glyphs(RealFont& f) {
        m_glyph_bytes -= f.glyph_bytes;
        f.glyph_bytes = 0;
        f.glyphs.clear();
    }

    std::mutex m_mutex;  // FreeType faces and the caches are used by one thread at a time
    bool m_ok = false;
    FT_Library m_library = nullptr;
    std::unordered_map<std::string, std::shared_ptr<const FaceSet>> m_sets;
    std::unordered_map<std::string, std::unique_ptr<RealFont>> m_fonts;
    uint64_t m_clock = 0;
    size_t m_glyph_bytes = 0;  // sum of every cached font's glyph_bytes
};

Engine& engine() {
    // Never destroyed: faces may be in use by other libraries' static destructors.
    static Engine* const instance = new Engine;
    return *instance;
}

}  // namespace

std::string font_key(const LOGFONTW& lf) {
    std::string key = utf8_of(lf.lfFaceName, face_name_length(lf));
    key += '\x1f';
    key += std::to_string(lf.lfHeight) + ',' + std::to_string(lf.lfWidth) + ',' +
           std::to_string(lf.lfWeight >= 600 ? 1 : 0) + ',' + std::to_string(lf.lfItalic ? 1 : 0) + ',' +
           std::to_string(wants_cjk(lf) ? 1 : 0);
    return key;
}

bool layout(const LOGFONTW& lf, const std::string& key, std::u16string_view text, Layout& out) {
    try {
        return engine().layout(lf, key, text, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace w32::text
