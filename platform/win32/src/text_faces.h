// Face realisation: the faces fontconfig offers for a logical font, opened with FreeType and sized
// as GDI reads the LOGFONT. The glyph cache (text_engine.cpp) calls it under its own lock.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/types.h"

namespace w32::text {

// Realised fonts, and face sets, kept at once.
constexpr size_t kMaxFonts = 64;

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

// A logical font's faces and size: its face set, each face opened when first needed, and the
// metrics GDI reads from the LOGFONT.
struct FontFaces {
    std::shared_ptr<const FaceSet> set;
    std::vector<FT_Face> faces;  // parallel to set->faces; null until opened
    std::vector<bool> tried;
    size_t primary = 0;
    FT_F26Dot6 char_w = 0, char_h = 0;
    // With lfWidth, advances are the em's whole-pixel advances times width_num / width_den
    // (lfWidth over the em's average character width in whole pixels), rounded up; 0: unscaled.
    int64_t width_num = 0, width_den = 0;
    int ascent = 0;
    int height = 0;

    FontFaces() = default;
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;
    ~FontFaces() {
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
    }
};

// Sets the face to the font's size: to its bitmap strike of exactly that size where it has one
// (as GDI draws a face's embedded bitmaps), else to its outlines scaled.
bool size_face(const FontFaces& f, FT_Face face);
// The FT_Load_Glyph flags for the face at the font's size: its strike's bitmaps where size_face
// chose a strike (a glyph the strike lacks comes from the outlines), else outlines only.
FT_Int32 load_flags(const FontFaces& f, FT_Face face);

// One thread at a time: its user holds a lock around every call.
class FaceRealiser {
public:
    FaceRealiser();
    bool ok() const { return m_ok; }

    // Opens the font's first face, in fontconfig's order, that takes the logical size, and reads
    // its metrics; false when none does.
    bool realise(const LOGFONTW& lf, FontFaces& f);
    // The face that draws the character, with its glyph index (0 when no face has it: the primary
    // face's missing glyph).
    FT_Face face_for(FontFaces& f, char32_t cp, FT_UInt& index);

private:
    std::shared_ptr<const FaceSet> face_set(const LOGFONTW& lf);
    FcFontSet* sorted(FcConfig* config, const std::string& family, bool bold, bool italic, bool cjk);
    FT_Face open_face(FontFaces& f, size_t i);
    FT_Face fallback_face(FontFaces& f, size_t i);
    bool set_metrics(FontFaces& f, FT_Face face, const LOGFONTW& lf);

    bool m_ok = false;
    FT_Library m_library = nullptr;
    // The fonts every unnamed or fallback choice is made from (see the constructor); the system's
    // own configuration answers only a font that names a face missing here.
    FcConfig* m_config = nullptr;
    std::unordered_map<std::string, std::shared_ptr<const FaceSet>> m_sets;
};

}  // namespace w32::text
