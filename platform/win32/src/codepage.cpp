// Code-page conversion with the Windows conventions: UTF-8, and code page 936 from ICU's
// "windows-936-2000" converter data, the Windows table as ICU maintains it (the user-defined
// areas, the euro sign at 0x80 and the best-fit mappings towards the code page among it).
#include "win32/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "win32/error.h"

namespace {

constexpr UINT kAnsiCodePage = 936;
constexpr char16_t kReplacement = u'\uFFFD';
constexpr char kAnsiDefault = '?';

enum class Page { Utf8, Gbk, Unsupported };

Page page_of(UINT cp) {
    switch (cp) {
        case CP_UTF8:
            return Page::Utf8;
        case CP_ACP:
        case CP_OEMCP:  // the OEM code page of a Chinese system is 936 as well
        case kAnsiCodePage:
            return Page::Gbk;
        default:
            return Page::Unsupported;
    }
}

bool is_high(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code page 936 as two tables, read once from ICU. Lead bytes are 0x81..0xFE, trail bytes
// 0x40..0xFE except 0x7F; a code of 0 is no mapping.
class Gbk {
public:
    static constexpr int kTrails = 0xFF - 0x40;

    static const Gbk* get() {
        static const std::unique_ptr<Gbk> table = [] {
            auto t = std::make_unique<Gbk>();
            return t->load() ? std::move(t) : nullptr;
        }();
        return table.get();
    }

    // The character of a single byte from 0x80 up (the euro sign, and U+F8F5 for 0xFF).
    char16_t single(unsigned b) const { return m_single[b - 0x80]; }
    // The character of a lead and trail byte pair, 0 for none.
    char16_t pair(unsigned lead, unsigned trail) const {
        return m_pairs[(lead - 0x81) * kTrails + (trail - 0x40)];
    }
    // The bytes for a character: up to 0xFF one byte, else lead << 8 | trail; 0 for none. Best
    // fit adds the mappings Windows makes towards the code page for characters it lacks.
    uint16_t bytes(char16_t c, bool best_fit) const {
        const uint16_t exact = m_exact[c];
        return exact || !best_fit ? exact : m_best_fit[c];
    }

private:
    struct Closer {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };

    bool load() {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<UConverter, Closer> cnv(ucnv_open("windows-936-2000", &err));
        if (U_FAILURE(err) || !cnv) return false;
        // Unmapped input must stop a conversion, not become a substitute that looks mapped.
        ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) return false;
        for (unsigned b = 0x80; b <= 0xFF; b += 0x7F) {
            const char in = char(b);
            UChar out[4];
            err = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            if (ucnv_toUChars(cnv.get(), out, 4, &in, 1, &err) == 1 && U_SUCCESS(err))
                m_single[b - 0x80] = out[0];
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const char in[2] = {char(lead), char(trail)};
                UChar out[4];
                err = U_ZERO_ERROR;
                ucnv_reset(cnv.get());
                const int32_t n = ucnv_toUChars(cnv.get(), out, 4, in, 2, &err);
                if (U_SUCCESS(err) && n == 1) m_pairs[(lead - 0x81) * kTrails + (trail - 0x40)] = out[0];
            }
        for (int fallback = 0; fallback < 2; ++fallback) {
            ucnv_setFallback(cnv.get(), fallback ? TRUE : FALSE);
            uint16_t* table = fallback ? m_best_fit : m_exact;
            for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
                if (c >= 0xD800 && c <= 0xDFFF) continue;
                const UChar in = UChar(c);
                char out[8];
                err = U_ZERO_ERROR;
                ucnv_reset(cnv.get());
                const int32_t n = ucnv_fromUChars(cnv.get(), out, sizeof out, &in, 1, &err);
                if (U_FAILURE(err)) continue;
                // ICU's data carries a few fallbacks of halfwidth forms to control bytes (an arrow
                // to ESC); Windows has none, and a control byte is no fit for a character.
                if (fallback && n == 1 && (static_cast<unsigned char>(out[0]) < 0x20 || out[0] == 0x7F))
                    continue;
                if (n == 1)
                    table[c] = static_cast<unsigned char>(out[0]);
                else if (n == 2)
                    table[c] = uint16_t(static_cast<unsigned char>(out[0]) << 8 |
                                        static_cast<unsigned char>(out[1]));
            }
        }
        for (unsigned c = 0; c < 0x80; ++c) m_exact[c] = uint16_t(c);
        return true;
    }

    char16_t m_single[0x80] = {};
    char16_t m_pairs[126 * kTrails] = {};
    uint16_t m_exact[0x10000] = {};
    uint16_t m_best_fit[0x10000] = {};
};

// Decodes code page 936 as Windows does: a lead byte without a usable trail byte becomes one
// "?", taking the trail byte with it unless it is a NUL or missing; 0xFF is read as U+F8F5 but is
// no valid character. Strict decoding answers false for any of those.
bool decode_gbk(const Gbk& t, std::string_view src, bool strict, std::u16string& out) {
    out.reserve(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        const auto b = static_cast<unsigned char>(src[i]);
        if (b < 0x80) {
            out.push_back(char16_t(b));
        } else if (b == 0x80) {
            out.push_back(t.single(b));
        } else if (b == 0xFF) {
            if (strict) return false;
            out.push_back(t.single(b));
        } else {
            const unsigned trail = i + 1 < src.size() ? static_cast<unsigned char>(src[i + 1]) : 0x100;
            const char16_t c = trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? t.pair(b, trail) : 0;
            if (c) {
                out.push_back(c);
                ++i;
                continue;
            }
            if (strict) return false;
            out.push_back(char16_t(kAnsiDefault));
            if (trail != 0 && trail != 0x100) ++i;
        }
    }
    return true;
}

// Encodes UTF-16 to code page 936. A character the page lacks (after best fit, unless that is
// off), each unit of a supplementary character and an unpaired surrogate become the default.
void encode_gbk(const Gbk& t, std::u16string_view src, bool best_fit, std::string_view default_char,
                bool& used_default, std::string& out) {
    out.reserve(src.size() * 2);
    for (const char16_t c : src) {
        const uint16_t code = is_high(c) || is_low(c) ? 0 : t.bytes(c, best_fit);
        if (c != 0 && code == 0) {
            out.append(default_char);
            used_default = true;
        } else if (code > 0xFF) {
            out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
        } else {
            out.push_back(char(code));
        }
    }
}

// Decodes UTF-8. Each ill-formed piece becomes one U+FFFD, as Windows counts them: a lead byte
// with the continuation bytes that still fit it; a three- or four-byte lead followed by a
// continuation byte out of its range (an overlong form, a surrogate, past U+10FFFF) is one piece
// with that byte; any other byte is a piece alone. Strict decoding answers false instead.
bool decode_utf8(std::string_view s, bool strict, std::u16string& out) {
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out.push_back(char16_t(b0));
            ++i;
            continue;
        }
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2, cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;  // surrogates are not characters
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3, cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        size_t n = 1;
        bool ok = need > 0;
        for (size_t k = 0; ok && k < need; ++k) {
            if (i + n >= s.size()) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(s[i + n]);
            if (b < 0x80 || b > 0xBF) {
                ok = false;
                break;
            }
            if (b < lo || b > hi) {
                ok = false;
                if (need >= 2) ++n;  // the out-of-range byte goes with its lead
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
            lo = 0x80, hi = 0xBF;
            ++n;
        }
        i += n;
        if (!ok) {
            if (strict) return false;
            out.push_back(kReplacement);
        } else if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return true;
}

// Encodes UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, or answers false when strict.
bool encode_utf8(std::u16string_view src, bool strict, std::string& out) {
    out.reserve(src.size() * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        char32_t cp = src[i];
        if (is_high(src[i]) && i + 1 < src.size() && is_low(src[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00);
            ++i;
        } else if (is_high(src[i]) || is_low(src[i])) {
            if (strict) return false;
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" {

UINT GetACP(void) {
    return kAnsiCodePage;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    const Page page = page_of(CodePage);
    if (page == Page::Unsupported || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr))
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD allowed = page == Page::Utf8
                              ? MB_ERR_INVALID_CHARS
                              : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);
    const size_t len = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    try {
        const Gbk* gbk = page == Page::Gbk ? Gbk::get() : nullptr;
        if (page == Page::Gbk && !gbk) return fail(ERROR_INVALID_PARAMETER);  // no converter data
        const std::string_view src(lpMultiByteStr, len);
        const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
        std::u16string wide;
        if (!(gbk ? decode_gbk(*gbk, src, strict, wide) : decode_utf8(src, strict, wide)))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
        if (wide.size() > size_t(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);
        if (cchWideChar == 0) return int(wide.size());
        if (wide.size() > size_t(cchWideChar)) {
            // What fits is written, as Windows does, without splitting a surrogate pair.
            size_t n = size_t(cchWideChar);
            if (n > 0 && is_high(wide[n - 1])) --n;
            std::memcpy(lpWideCharStr, wide.data(), n * sizeof(WCHAR));
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
        return int(wide.size());
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    const Page page = page_of(CodePage);
    if (page == Page::Unsupported || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr))
        return fail(ERROR_INVALID_PARAMETER);
    if (page == Page::Utf8) {
        // UTF-8 has no default character.
        if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    } else if (dwFlags & ~DWORD(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                WC_NO_BEST_FIT_CHARS)) {
        return fail(ERROR_INVALID_FLAGS);
    }
    size_t len = 0;
    if (cchWideChar == -1) {
        while (lpWideCharStr[len]) ++len;
        ++len;
    } else {
        len = size_t(cchWideChar);
    }
    try {
        std::string def;
        if (page == Page::Utf8) {
            def = "\xEF\xBF\xBD";
        } else if (lpDefaultChar && *lpDefaultChar) {
            // One character of the code page: a lead byte brings its trail byte.
            def.push_back(lpDefaultChar[0]);
            if (static_cast<unsigned char>(lpDefaultChar[0]) >= 0x81 && lpDefaultChar[1])
                def.push_back(lpDefaultChar[1]);
        } else {
            def = std::string(1, kAnsiDefault);
        }
        bool used = false;
        std::string bytes;
        const std::u16string_view src(lpWideCharStr, len);
        if (page == Page::Utf8) {
            if (!encode_utf8(src, (dwFlags & WC_ERR_INVALID_CHARS) != 0, bytes))
                return fail(ERROR_NO_UNICODE_TRANSLATION);
        } else {
            const Gbk* gbk = Gbk::get();
            if (!gbk) return fail(ERROR_INVALID_PARAMETER);  // no converter data
            encode_gbk(*gbk, src, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0, def, used, bytes);
        }
        if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
        if (bytes.size() > size_t(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);
        if (cbMultiByte == 0) return int(bytes.size());
        if (bytes.size() > size_t(cbMultiByte)) {
            // What fits is written, whole characters only.
            size_t n = size_t(cbMultiByte);
            if (page == Page::Utf8) {
                while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
            } else {
                // Walk whole GBK characters: a lead byte (0x81..0xFE) takes two bytes.
                size_t k = 0;
                while (k < bytes.size()) {
                    const size_t step = static_cast<unsigned char>(bytes[k]) >= 0x81 ? 2 : 1;
                    if (k + step > n) break;
                    k += step;
                }
                n = k;
            }
            std::memcpy(lpMultiByteStr, bytes.data(), n);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
        return int(bytes.size());
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // extern "C"
