#include "TextLines.h"

#include <algorithm>
#include <optional>

#include "win32/win32.h"

namespace quillet {

namespace {

enum class Utf8 { Ok, Bad };

// One well-formed UTF-8 character of two to four bytes at p[0..n) (no overlong forms, no
// surrogates, nothing above U+10FFFF).
Utf8 decode_utf8(const unsigned char* p, size_t n, char32_t& cp, size_t& len) {
    const unsigned char b = p[0];
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return Utf8::Bad;
    }
    if (n < len) return Utf8::Bad;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char c = p[k];
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return Utf8::Bad;
        cp = (cp << 6) | (c & 0x3F);
    }
    return Utf8::Ok;
}

// The number of bytes a UTF-8 character with this lead byte takes; 0 when it is no lead byte.
size_t utf8_length(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Columns a character takes in a fixed-pitch face: two for East Asian wide characters.
size_t columns_of(char32_t cp) {
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
                      (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

WSTRING to_utf16(char32_t cp) {
    if (cp < 0x10000) return WSTRING(1, static_cast<WCHAR>(cp));
    cp -= 0x10000;
    return WSTRING{static_cast<WCHAR>(0xD800 + (cp >> 10)), static_cast<WCHAR>(0xDC00 + (cp & 0x3FF))};
}

bool gbk_pair_at(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return false;
    const auto lead = static_cast<unsigned char>(s[i]), trail = static_cast<unsigned char>(s[i + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

TextLine gbk_line(std::string_view s) {
    TextLine line;
    for (size_t i = 0; i < s.size();) {
        size_t j = i + 2;
        if (!gbk_pair_at(s, i)) {
            j = i + 1;
            while (j < s.size() && !gbk_pair_at(s, j)) ++j;
        }
        TextPiece piece{i, false, std::string(s.substr(i, j - i)), {}, false};
        if (j == i + 2) {  // a double-byte character
            WCHAR wide[2] = {};
            piece.cjk = MultiByteToWideChar(936, 0, piece.bytes.data(), 2, wide, 2) == 1 && IsCjk(wide[0]);
        }
        line.pieces.push_back(std::move(piece));
        i = j;
    }
    return line;
}

// A character cut at the end of a line before its name continuation "-".
struct Cut {
    size_t at = 0;    // its first byte on the line
    size_t rest = 0;  // its bytes that begin the next line
    char32_t cp = 0;
};

std::optional<Cut> find_cut(std::string_view s, std::string_view next) {
    if (s.size() < 2 || s.back() != '-') return std::nullopt;
    const size_t end = s.size() - 1;  // the hyphen
    for (size_t k = 1; k <= 3 && k <= end; ++k) {
        const auto b = static_cast<unsigned char>(s[end - k]);
        if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte: look further back
        const size_t len = utf8_length(b);
        if (len <= k || len - k > next.size()) return std::nullopt;
        std::string whole(s.substr(end - k, k));
        whole += next.substr(0, len - k);
        Cut cut;
        size_t decoded = 0;
        if (decode_utf8(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), cut.cp,
                        decoded) != Utf8::Ok)
            return std::nullopt;
        cut.at = end - k;
        cut.rest = len - k;
        return cut;
    }
    return std::nullopt;
}

// What the line before hands on: the bytes of a character it cut and drew whole, skipped here.
struct Carry {
    size_t skip = 0;
};

// The line as UTF-8, or nothing when it holds a byte that is not; next is the following line.
std::optional<TextLine> utf8_line(std::string_view s, std::string_view next, const Carry& in, Carry& out) {
    TextLine line;
    line.utf8 = true;
    bool other = in.skip > 0;
    size_t runColumn = 0, runUsed = 0;  // the current run of characters other than ASCII
    bool inRun = false;
    auto put = [&](size_t at, char32_t cp) {
        if (!inRun) {
            inRun = true;
            runColumn = at;
            runUsed = 0;
        }
        line.pieces.push_back(TextPiece{runColumn + runUsed, true, {}, to_utf16(cp), IsCjk(cp)});
        runUsed += columns_of(cp);
    };
    const std::optional<Cut> cut = find_cut(s, next);
    const size_t end = cut ? cut->at : s.size();
    size_t i = std::min(in.skip, end);
    while (i < end) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            size_t j = i;
            while (j < end && static_cast<unsigned char>(s[j]) < 0x80) ++j;
            line.pieces.push_back(TextPiece{i, false, std::string(s.substr(i, j - i)), {}, false});
            inRun = false;
            i = j;
            continue;
        }
        char32_t cp = 0;
        size_t len = 0;
        if (decode_utf8(reinterpret_cast<const unsigned char*>(s.data()) + i, end - i, cp, len) != Utf8::Ok)
            return std::nullopt;
        other = true;
        put(i, cp);
        i += len;
    }
    out = Carry{};
    if (cut) {
        // Nothing follows the hyphen on its line, so it moves right when the whole character
        // needs the room; the next line skips the character's bytes there.
        other = true;
        const size_t from = inRun ? runColumn + runUsed : cut->at;
        line.pieces.push_back(TextPiece{from, true, {}, to_utf16(cut->cp), IsCjk(cut->cp)});
        line.pieces.push_back(
            TextPiece{std::max(s.size() - 1, from + columns_of(cut->cp)), false, "-", {}, false});
        out.skip = cut->rest;
    }
    if (!other) return std::nullopt;  // ASCII alone: drawn as it always was
    return line;
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        size_t n = end - start;
        if (n > 0 && bytes[start + n - 1] == '\r') --n;
        lines.push_back(bytes.substr(start, n));
        start = end + 1;
    }
    return lines;
}

void append_utf16(std::string& out, const WSTRING& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
}

}  // namespace

bool IsCjk(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) ||  // Hangul jamo
           (cp >= 0x2E80 && cp <= 0x2FDF) ||  // radicals
           (cp >= 0x3000 && cp <= 0x303F) ||  // symbols and punctuation
           (cp >= 0x3040 && cp <= 0x31FF) ||  // kana, bopomofo, Hangul compatibility jamo
           (cp >= 0x3400 && cp <= 0x4DBF) ||  // ideographs, extension A
           (cp >= 0x4E00 && cp <= 0x9FFF) ||  // ideographs
           (cp >= 0xAC00 && cp <= 0xD7A3) ||  // Hangul syllables
           (cp >= 0xF900 && cp <= 0xFAFF) ||  // compatibility ideographs
           (cp >= 0xFF00 && cp <= 0xFFEF) ||  // full-width forms
           (cp >= 0x20000 && cp <= 0x3FFFF);  // ideographs, extensions B and on
}

bool HasCjk(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines)
        for (const TextPiece& piece : line.pieces)
            if (piece.cjk) return true;
    return false;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<TextLine> LayOutTextLines(std::string_view bytes) {
    const std::vector<std::string_view> lines = split_lines(bytes);
    std::vector<TextLine> out;
    out.reserve(lines.size());
    Carry carry;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view next = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
        Carry onward;
        if (std::optional<TextLine> line = utf8_line(lines[i], next, carry, onward)) {
            out.push_back(std::move(*line));
            carry = onward;
        } else {
            out.push_back(gbk_line(lines[i]));
            carry = Carry{};
        }
    }
    return out;
}

std::string TextLinesAsUtf8(std::string_view bytes) {
    std::string out;
    const std::vector<TextLine> lines = LayOutTextLines(bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        for (const TextPiece& piece : lines[i].pieces) {
            if (piece.wide) {
                append_utf16(out, piece.text16);
                continue;
            }
            const int n = static_cast<int>(piece.bytes.size());
            WSTRING wide(piece.bytes.size(), W32_WIDE('\0'));
            const int units = MultiByteToWideChar(CP_ACP, 0, piece.bytes.data(), n, wide.data(), n);
            wide.resize(units > 0 ? units : 0);
            append_utf16(out, wide);
        }
    }
    return out;
}

}  // namespace quillet
