#include "decode/JsonText.h"

#include <json/reader.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace VKM::Decode {

TextBlock::TextBlock(const char* pData, int nLen) : nLen(nLen) {
    if (pData && nLen > 0) {
        strBuf.assign(pData, static_cast<size_t>(nLen));
        const void* pNul = memchr(strBuf.data(), '\0', strBuf.size());
        nTextLen = pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - strBuf.data()) : strBuf.size();
    }
}

namespace {

std::unique_ptr<Json::CharReader> MakeReader() {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowTrailingCommas"] = false;
    builder["skipBom"] = false;
    builder["stackLimit"] = kMaxJsonDepth;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

bool ParseJson(const char* pBegin, const char* pEnd, Json::Value& root) {
    try {
        // One reader per thread: the callback runs on the data sources' threads, and a reader
        // keeps parse state.
#if defined(_WIN32)
        // A reader per call in the DLL: with MinGW's run-time, thread-local objects that own
        // memory fault once data threads come and go (the stress test shows it under Wine).
        const std::unique_ptr<Json::CharReader> pReader = MakeReader();
#else
        thread_local std::unique_ptr<Json::CharReader> pReader = MakeReader();
#endif
        std::string strErrors;
        if (pReader->parse(pBegin, pEnd, &root, &strErrors)) return true;
    } catch (...) {
        // The depth cap and the allocator report by throwing.
    }
    root = Json::Value();
    return false;
}

namespace {

void AppendHex(std::string& out, unsigned nUnit) {
    static const char kHex[] = "0123456789abcdef";
    const char sz[6] = {'\\',
                        'u',
                        kHex[(nUnit >> 12) & 0xF],
                        kHex[(nUnit >> 8) & 0xF],
                        kHex[(nUnit >> 4) & 0xF],
                        kHex[nUnit & 0xF]};
    out.append(sz, sizeof(sz));
}

// The code point of the UTF-8 sequence at p, advancing p to its last byte, read the way the
// library's writer reads it: lengths by the lead byte alone, continuation bytes taken for their
// low six bits unchecked, and U+FFFD for a cut, overlong or surrogate sequence.
unsigned ReadCodePoint(const char*& p, const char* pEnd) {
    constexpr unsigned kReplacement = 0xFFFD;
    const auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(p[i])); };
    const unsigned nFirst = b(0);
    if (nFirst < 0x80) return nFirst;
    if (nFirst < 0xE0) {
        if (pEnd - p < 2) return kReplacement;
        const unsigned n = ((nFirst & 0x1F) << 6) | (b(1) & 0x3F);
        p += 1;
        return n < 0x80 ? kReplacement : n;
    }
    if (nFirst < 0xF0) {
        if (pEnd - p < 3) return kReplacement;
        const unsigned n = ((nFirst & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        p += 2;
        if (n >= 0xD800 && n <= 0xDFFF) return kReplacement;
        return n < 0x800 ? kReplacement : n;
    }
    if (nFirst < 0xF8) {
        if (pEnd - p < 4) return kReplacement;
        const unsigned n =
            ((nFirst & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        p += 3;
        return n < 0x10000 ? kReplacement : n;
    }
    return kReplacement;
}

// A string as the library's writer quotes it with its default settings: the two-character
// escapes, \u escapes for control characters, and every non-ASCII character as \u escapes of its
// UTF-16 units.
void QuoteString(std::string& out, const char* p, const char* pEnd) {
    out += '"';
    while (p != pEnd) {
        // The run of characters that stand for themselves, in one piece.
        const char* pRun = p;
        while (p != pEnd) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++p;
        }
        out.append(pRun, p);
        if (p == pEnd) break;
        switch (*p) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                const unsigned n = ReadCodePoint(p, pEnd);
                if (n < 0x10000) {
                    AppendHex(out, n);
                } else {
                    const unsigned m = n - 0x10000;
                    AppendHex(out, 0xD800 + ((m >> 10) & 0x3FF));
                    AppendHex(out, 0xDC00 + (m & 0x3FF));
                }
            }
        }
        ++p;
    }
    out += '"';
}

// A real as the library writes it: 17 significant digits, a ".0" where the digits show no
// fraction or exponent, null and +-1e+9999 for what is not finite.
void AppendReal(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "null";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-1e+9999" : "1e+9999";
        return;
    }
    char sz[64];
    // Formatted as "%.17g" is, in any locale: the library mends a locale's decimal comma itself.
    const auto result = std::to_chars(sz, sz + sizeof(sz), d, std::chars_format::general, 17);
    const std::string_view digits(sz, static_cast<size_t>(result.ptr - sz));
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

void AppendCompactString(std::string& out, const char* pBegin, const char* pEnd) {
    QuoteString(out, pBegin, pEnd);
}

void AppendCompact(std::string& out, const Json::Value& v) {
    char sz[24];
    switch (v.type()) {
        case Json::nullValue:
            out += "null";
            break;
        case Json::intValue: {
            const auto result = std::to_chars(sz, sz + sizeof(sz), v.asLargestInt());
            out.append(sz, result.ptr);
            break;
        }
        case Json::uintValue: {
            const auto result = std::to_chars(sz, sz + sizeof(sz), v.asLargestUInt());
            out.append(sz, result.ptr);
            break;
        }
        case Json::realValue:
            AppendReal(out, v.asDouble());
            break;
        case Json::booleanValue:
            out += v.asBool() ? "true" : "false";
            break;
        case Json::stringValue: {
            const char* pBegin = nullptr;
            const char* pEnd = nullptr;
            if (v.getString(&pBegin, &pEnd)) QuoteString(out, pBegin, pEnd);
            break;
        }
        case Json::arrayValue:
            AppendElements(out, v, [&out](const Json::Value& element) { AppendCompact(out, element); });
            break;
        case Json::objectValue:
            AppendMembers(out, v, [&out](const char*, const char*, const Json::Value& value) {
                AppendCompact(out, value);
            });
            break;
    }
}

std::string WriteCompact(const Json::Value& root) {
    // Written directly from the tree, byte for byte what the library's stream writer gives
    // with no indentation: no stream, no per-array layout decision.
    std::string out;
    out.reserve(4096);
    AppendCompact(out, root);
    out += '\n';
    return out;
}

const Json::Value* Member(const Json::Value& v, const char* szName) {
    if (!v.isObject()) return nullptr;
    return v.find(szName, szName + strlen(szName));
}

const Json::Value* ArrayMember(const Json::Value& v, const char* szName) {
    const Json::Value* p = Member(v, szName);
    return p && p->isArray() ? p : nullptr;
}

std::string StringMember(const Json::Value& v, const char* szName) {
    const Json::Value* p = Member(v, szName);
    return p && p->isString() ? p->asString() : std::string();
}

bool ReadInt(const Json::Value& v, int& nOut) {
    if (v.isInt()) {
        nOut = v.asInt();
        return true;
    }
    // A fraction within the int range converts by truncation, as the library's asInt does. Its
    // range test is on the value itself, so 2147483647.5 is refused although its truncation
    // would fit; such a value, like any beyond the range, would throw there.
    if (v.isDouble()) {
        const double d = v.asDouble();
        if (std::isfinite(d) && d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX)) {
            nOut = static_cast<int>(d);
            return true;
        }
    }
    return false;
}

bool ReadPoint(const Json::Value& v, int& nX, int& nY) {
    if (!v.isArray() || v.size() < 2) return false;
    int x = 0, y = 0;
    if (!ReadInt(v[0u], x) || !ReadInt(v[1u], y)) return false;
    nX = x;
    nY = y;
    return true;
}

}  // namespace VKM::Decode
