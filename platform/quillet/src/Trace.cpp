#include "Trace.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace quillet {

namespace {

std::recursive_mutex g_traceMutex;  // a callback may set the hook again from inside
QltTraceCallback g_pfnTrace = nullptr;
void* g_pTraceUser = nullptr;
std::atomic<bool> g_bTrace{false};

void append_utf8(std::string& out, uint32_t cp) {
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

void append_code_point(std::string& out, uint32_t cp) {
    switch (cp) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (cp < 0x20 || cp == 0x7F) {
        char buf[8];
        snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(cp));
        out += buf;
        return;
    }
    append_utf8(out, cp);
}

// The next code point of UTF-8 text, or U+FFFD for a broken sequence (one byte consumed).
uint32_t next_utf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// GBK (code page 936) through the C library's converter, so that the trace needs nothing of the
// drawing layer. A byte that starts no valid sequence becomes U+FFFD.
void append_gbk(std::string& out, std::string_view bytes) {
    iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (unsigned char c : bytes) append_code_point(out, c < 0x80 ? c : 0xFFFD);
        return;
    }
    size_t i = 0;
    while (i < bytes.size()) {
        char* in = const_cast<char*>(bytes.data() + i);
        size_t inLeft = bytes.size() - i;
        uint32_t units[64];
        char* outPtr = reinterpret_cast<char*>(units);
        size_t outLeft = sizeof(units);
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const size_t produced = (sizeof(units) - outLeft) / sizeof(uint32_t);
        for (size_t k = 0; k < produced; ++k) append_code_point(out, units[k]);
        const size_t consumed = (bytes.size() - i) - inLeft;
        i += consumed;
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            append_code_point(out, 0xFFFD);  // an invalid or cut-off sequence
            ++i;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes, Encoding encoding) {
    out += '"';
    if (encoding == Encoding::Utf8) {
        for (size_t i = 0; i < bytes.size();) append_code_point(out, next_utf8(bytes, i));
    } else if (!bytes.empty()) {
        append_gbk(out, bytes);
    }
    out += '"';
}

JsonLine::JsonLine(const char* szCall) : m_line(1, '{') {
    Str("call", szCall);
}

void JsonLine::Key(const char* szKey) {
    if (!m_bFirst) m_line += ',';
    m_bFirst = false;
    if (szKey != nullptr) {
        append_json_string(m_line, szKey, Encoding::Utf8);
        m_line += ':';
    }
}

JsonLine& JsonLine::Num(const char* szKey, long long nValue) {
    Key(szKey);
    m_line += std::to_string(nValue);
    return *this;
}

JsonLine& JsonLine::Bool(const char* szKey, bool bValue) {
    Key(szKey);
    m_line += bValue ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Null(const char* szKey) {
    Key(szKey);
    m_line += "null";
    return *this;
}

JsonLine& JsonLine::Text(const char* szKey, std::string_view bytes, Encoding encoding) {
    Key(szKey);
    append_json_string(m_line, bytes, encoding);
    return *this;
}

JsonLine& JsonLine::BeginObject(const char* szKey) {
    Key(szKey);
    m_line += '{';
    m_bFirst = true;
    return *this;
}

JsonLine& JsonLine::EndObject() {
    m_line += '}';
    m_bFirst = false;
    return *this;
}

JsonLine& JsonLine::BeginArray(const char* szKey) {
    Key(szKey);
    m_line += '[';
    m_bFirst = true;
    return *this;
}

JsonLine& JsonLine::EndArray() {
    m_line += ']';
    m_bFirst = false;
    return *this;
}

JsonLine& JsonLine::Element(long long nValue) {
    return Num(nullptr, nValue);
}

const std::string& JsonLine::Finish() {
    if (!m_bFinished) {
        m_line += '}';
        m_bFinished = true;
    }
    return m_line;
}

void set_trace(QltTraceCallback pfn, void* pUser) {
    std::lock_guard lock(g_traceMutex);
    g_pfnTrace = pfn;
    g_pTraceUser = pUser;
    g_bTrace.store(pfn != nullptr, std::memory_order_release);
}

bool trace_enabled() {
    return g_bTrace.load(std::memory_order_acquire);
}

void trace_emit(const std::string& line) {
    std::lock_guard lock(g_traceMutex);
    if (g_pfnTrace != nullptr) g_pfnTrace(line.c_str(), g_pTraceUser);
}

}  // namespace quillet
