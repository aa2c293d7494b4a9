// How an engine text's bytes become lines of pieces at byte columns. Engine texts are GBK, but a
// receipt carries the component's GBK header and the item names as the device sent them, in
// UTF-8, each name cut into 19-byte pieces wherever the cut falls. Each line is therefore read on
// its own: as UTF-8 when it holds UTF-8 characters and nothing that is not, else as GBK, exactly
// as a GBK text has always been drawn. docs/engine.md states the rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace quillet {

// A run of bytes to draw with the ANSI (GBK) call, or one UTF-8 character as UTF-16, starting at
// a byte column of its line.
struct TextPiece {
    size_t column = 0;
    bool wide = false;  // text16 holds the piece, else bytes
    std::string bytes;  // single bytes, or one GBK double-byte character
    WSTRING text16;
    bool cjk = false;  // one character of the CJK scripts (IsCjk)
};

struct TextLine {
    bool utf8 = false;
    std::vector<TextPiece> pieces;
};

// Lines at line feeds; a carriage return before a line feed is dropped. In a GBK line, runs of
// single bytes are one piece and each double-byte character one piece of its own. In a UTF-8
// line, runs of ASCII are one piece at their byte column, and the characters of a run of others
// follow each other from its first byte's column, a wide (East Asian) character two columns, any
// other one; a run never reaches past the columns of its bytes, so what follows stays where the
// byte layout put it. A character cut at the end of a line that ends in the name continuation
// "-" and completed by the bytes that begin the next line is drawn whole on the first line, the
// hyphen after it; its bytes on the next line draw nothing.
std::vector<TextLine> LayOutTextLines(std::string_view bytes);

// Han ideographs, kana, Hangul, bopomofo, CJK symbols and punctuation and the full-width forms:
// the characters whose strokes need a minimum size and glyphs made for small sizes.
bool IsCjk(char32_t cp);

// Whether any line holds such a character.
bool HasCjk(const std::vector<TextLine>& lines);

// A code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The whole text in UTF-8 by the same rule, a line feed between lines (for the trace).
std::string TextLinesAsUtf8(std::string_view bytes);

}  // namespace quillet
