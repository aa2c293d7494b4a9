#include "text_faces.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "text_engine.h"
#include "win32/codepage.h"

namespace w32::text {
namespace {

// Cells and em sizes above this are drawn at this size: larger glyphs would only cost memory.
constexpr double kMaxPixels = 2048;
constexpr int kDefaultCell = 16;  // lfHeight 0: GDI's "reasonable default"
constexpr int kMaxFallbacks = 32;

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

}  // namespace

FontKey::FontKey(const LOGFONTW& lf) {
    const size_t n = face_name_length(lf);
    const int32_t fields[2] = {lf.lfHeight, lf.lfWidth};
    const char flags = char((lf.lfWeight >= 600 ? 1 : 0) | (lf.lfItalic ? 2 : 0) | (wants_cjk(lf) ? 4 : 0));
    char* at = m_bytes.data();
    at = std::copy_n(reinterpret_cast<const char*>(lf.lfFaceName), n * sizeof(WCHAR), at);
    at = std::copy_n(reinterpret_cast<const char*>(fields), sizeof fields, at);
    *at++ = flags;
    m_size = uint8_t(at - m_bytes.data());
}

namespace {

// The face's strike of exactly the font's size, across and down; -1 when it has none.
int strike_of(const FontFaces& f, FT_Face face) {
    if (!face || !FT_HAS_FIXED_SIZES(face)) return -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].x_ppem == f.char_w && face->available_sizes[i].y_ppem == f.char_h)
            return i;
    return -1;
}

}  // namespace

bool size_face(const FontFaces& f, FT_Face face) {
    if (const int strike = strike_of(f, face); strike >= 0 && FT_Select_Size(face, strike) == 0) return true;
    return FT_Set_Char_Size(face, f.char_w, f.char_h, 72, 72) == 0;
}

FT_Int32 load_flags(const FontFaces& f, FT_Face face) {
    return strike_of(f, face) >= 0 ? FT_LOAD_DEFAULT : FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
}

namespace {

// The faces of fonts-wqy-zenhei, installed for the bitmap strikes of its Sharp face. Its own
// fontconfig rules put them ahead of Micro Hei for Chinese, and its Mono face first among the
// monospace faces for Chinese: the layer chooses as if they were not installed, so that installing
// them changes no text, and finds one of them only for a font that names it.
constexpr const char* kKeptOutFamilies[] = {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei Mono",
                                            "WenQuanYi Zen Hei Sharp"};

bool has_family(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

}  // namespace

FaceRealiser::FaceRealiser() {
    m_ok = FcInit() && FT_Init_FreeType(&m_library) == 0;
    if (!m_ok) return;
    std::string xml = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
    for (const char* family : kKeptOutFamilies)
        xml += std::string("<pattern><patelt name=\"family\"><string>") + family +
               "</string></patelt></pattern>";
    xml += "</rejectfont></selectfont></fontconfig>";
    // Without a configuration of its own the layer chooses from the system's.
    FcConfig* config = FcInitLoadConfig();
    if (config &&
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse) &&
        FcConfigBuildFonts(config))
        m_config = config;
    else if (config)
        FcConfigDestroy(config);
}

FcFontSet* FaceRealiser::sorted(FcConfig* config, const std::string& family, bool bold, bool italic,
                                bool cjk) {
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    // An empty face name, like an unknown one, gives the default sans face.
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (cjk) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(config, pat, FcTrue, nullptr, &result);
    FcPatternDestroy(pat);
    return fonts;
}

std::shared_ptr<const FaceSet> FaceRealiser::face_set(const LOGFONTW& lf) {
    const std::string family = utf8_of(lf.lfFaceName, face_name_length(lf));
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    const bool cjk = wants_cjk(lf);
    const std::string set_key = family + '\x1f' + char('0' + bold) + char('0' + italic) + char('0' + cjk);
    if (auto it = m_sets.find(set_key); it != m_sets.end()) return it->second;

    auto set = std::make_shared<FaceSet>();
    FcFontSet* fonts = sorted(m_config, family, bold, italic, cjk);
    // A font that names a face the layer's own choice leaves out gets that face.
    if (m_config && !family.empty() && !(fonts && fonts->nfont > 0 && has_family(fonts->fonts[0], family))) {
        FcFontSet* named = sorted(nullptr, family, bold, italic, cjk);
        if (named && named->nfont > 0 && has_family(named->fonts[0], family)) std::swap(fonts, named);
        if (named) FcFontSetDestroy(named);
    }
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

FT_Face FaceRealiser::open_face(FontFaces& f, size_t i) {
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

// A fallback face at the primary face's size, so that its glyphs share the em.
FT_Face FaceRealiser::fallback_face(FontFaces& f, size_t i) {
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
bool FaceRealiser::set_metrics(FontFaces& f, FT_Face face, const LOGFONTW& lf) {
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
        // The em is the whole pixel size nearest the one whose ascent and descent fill the
        // cell; the cell is then that em's ascent and descent, each rounded, so it can come
        // out a pixel short of lfHeight (DejaVu Sans at 11, 12 and 32), as in the reference.
        ppem_y = std::max(1.0, std::round(h * upem / (asc + desc)));
        f.ascent = int(std::lround(ppem_y * asc / upem));
        f.height = f.ascent + int(std::lround(ppem_y * desc / upem));
    } else {
        ppem_y = -h;
        f.ascent = int(std::lround(-h * asc / upem));
        f.height = f.ascent + int(std::lround(-h * desc / upem));
    }
    ppem_y = std::clamp(ppem_y, 1.0, kMaxPixels);
    // lfWidth scales the em's design by lfWidth over its average character width in whole
    // pixels, as the reference does; its advances follow that ratio exactly (see glyph()).
    const double w = std::min(std::fabs(double(lf.lfWidth)), kMaxPixels);
    double ppem_x = ppem_y;
    f.width_num = f.width_den = 0;
    if (w > 0) {
        f.width_num = int64_t(w);
        f.width_den = std::max<int64_t>(1, std::lround(avg * ppem_y / upem));
        ppem_x = ppem_y * double(f.width_num) / double(f.width_den);
    }
    ppem_x = std::clamp(ppem_x, 1.0, kMaxPixels);
    f.char_w = FT_F26Dot6(std::lround(ppem_x * 64));
    f.char_h = FT_F26Dot6(std::lround(ppem_y * 64));
    return size_face(f, face);
}

bool FaceRealiser::realise(const LOGFONTW& lf, FontFaces& f) {
    std::shared_ptr<const FaceSet> set = face_set(lf);
    if (!set || set->faces.empty()) return false;
    f.set = set;
    f.faces.assign(set->faces.size(), nullptr);
    f.tried.assign(set->faces.size(), false);
    for (size_t i = 0; i < set->faces.size(); ++i) {
        FT_Face face = open_face(f, i);
        if (!face) continue;
        if (set_metrics(f, face, lf)) {
            f.primary = i;
            return true;
        }
        FT_Done_Face(face);
        f.faces[i] = nullptr;
    }
    return false;
}

FT_Face FaceRealiser::face_for(FontFaces& f, char32_t cp, FT_UInt& index) {
    FT_Face face = f.faces[f.primary];
    index = FT_Get_Char_Index(face, cp);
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
    return face;
}

}  // namespace w32::text
