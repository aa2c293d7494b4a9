// Code-page conversion on glibc's iconv, with the Windows conventions around it.
#include "win32/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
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

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; in and left advance past what was converted. Answers 0 or
    // the errno that stopped it (EILSEQ for input it cannot take, EINVAL for a cut sequence).
    int convert(const char*& in, size_t& left, std::string& out) {
        char buf[256];
        while (left > 0) {
            char* inp = const_cast<char*>(in);
            char* outp = buf;
            size_t room = sizeof buf;
            size_t r = iconv(m_cd, &inp, &left, &outp, &room);
            const int err = r == size_t(-1) ? errno : 0;
            in = inp;
            out.append(buf, size_t(outp - buf));
            if (err == E2BIG) continue;
            if (err) return err;
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

const char* gbk_name() {
    // glibc's CP936 has the Windows extras (0x80 is the euro sign); GBK is the fallback name.
    static const char* const name = [] {
        iconv_t cd = iconv_open("UTF-16LE", "CP936");
        if (cd == reinterpret_cast<iconv_t>(-1)) return "GBK";
        iconv_close(cd);
        return "CP936";
    }();
    return name;
}

// Length of the maximal ill-formed subpart at the start of s (at least 1), as Unicode
// counts replacements: a lead byte with the continuation bytes that still fit it.
size_t utf8_invalid_length(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // surrogates are not characters
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    size_t n = 1;
    for (size_t k = 0; k < need && n < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[n]);
        if (b < lo || b > hi) break;
        lo = 0x80;
        hi = 0xBF;
        ++n;
    }
    return n;
}

// Decodes bytes to UTF-16 (as little-endian bytes in out). False when strict and the input
// holds something invalid, or when the converter is missing.
bool decode(Page page, std::string_view src, bool strict, std::u16string& out) {
    Iconv cv("UTF-16LE", page == Page::Utf8 ? "UTF-8" : gbk_name());
    if (!cv.ok()) return false;
    std::string bytes;
    const char* in = src.data();
    size_t left = src.size();
    while (left > 0) {
        const int err = cv.convert(in, left, bytes);
        if (!err) break;
        if (strict) return false;
        size_t skip = 1;
        if (page == Page::Utf8) skip = utf8_invalid_length(std::string_view(in, left));
        // One replacement per bad sequence: U+FFFD for UTF-8, the code page's default for GBK.
        const char16_t rep = page == Page::Utf8 ? kReplacement : char16_t(kAnsiDefault);
        bytes.push_back(char(rep & 0xFF));
        bytes.push_back(char(rep >> 8));
        in += skip;
        left -= skip;
    }
    out.resize(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return true;
}

bool is_high(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Encodes UTF-16 to bytes. Unpaired surrogates and characters the code page lacks become
// the default (U+FFFD's bytes for UTF-8); strict answers false instead.
bool encode(Page page, std::u16string_view src, bool strict, std::string_view default_char,
            bool& used_default, std::string& out) {
    Iconv cv(page == Page::Utf8 ? "UTF-8" : gbk_name(), "UTF-16LE");
    if (!cv.ok()) return false;
    size_t i = 0;
    while (i < src.size()) {
        // A run of well-formed UTF-16 goes to iconv in one piece.
        size_t j = i;
        while (j < src.size()) {
            if (is_high(src[j]) && j + 1 < src.size() && is_low(src[j + 1]))
                j += 2;
            else if (is_high(src[j]) || is_low(src[j]))
                break;
            else
                ++j;
        }
        const char* in = reinterpret_cast<const char*>(src.data() + i);
        size_t left = (j - i) * 2;
        while (left > 0) {
            if (!cv.convert(in, left, out)) break;
            // A character the code page cannot hold.
            if (strict) return false;
            const auto* unit = reinterpret_cast<const char16_t*>(in);
            const size_t units = is_high(unit[0]) && left >= 4 ? 2 : 1;
            out.append(default_char);
            used_default = true;
            in += units * 2;
            left -= units * 2;
        }
        if (j < src.size()) {  // an unpaired surrogate at j
            if (strict) return false;
            out.append(default_char);
            used_default = true;
            ++j;
        }
        i = j;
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
        std::u16string wide;
        if (!decode(page, std::string_view(lpMultiByteStr, len), (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide))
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
        if (!encode(page, std::u16string_view(lpWideCharStr, len), (dwFlags & WC_ERR_INVALID_CHARS) != 0, def,
                    used, bytes))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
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
