/*
 * Builds one JSON line for a call and hands it to the registered callback. JsonLine appends
 * members to a single string; keys and text values pass through append_json_string, which decodes
 * the bytes to code points and escapes each one. The callback, its user pointer and the enabled
 * flag change together under one mutex, while the flag alone can be read without it.
 */
#include "Trace.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "TextLines.h"
#include "win32/codepage.h"

namespace quillet {

namespace {

// A callback may set the hook again from inside. Never destroyed, as the entries that trace may
// be called from a client's static destructors at exit.
std::recursive_mutex& TraceMutex() {
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}
QltTraceCallback g_pfnTrace = nullptr;
void* g_pTraceUser = nullptr;
std::atomic<bool> g_bTrace{false};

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
    AppendUtf8(out, cp);
}

// The next code point of UTF-8 text, or U+FFFD for a broken sequence (one byte consumed).
uint32_t next_utf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    // min is the smallest code point that needs this many bytes, used below to reject overlong
    // forms: C0 80 decodes to 0, which is under 0x80.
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
    // Only the lead byte is consumed, so the bytes after it are examined again: a text ending in
    // E4 B8 gives two U+FFFD.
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

// GBK through the drawing layer's ANSI code page, the one TextOutA draws the same bytes with.
void append_gbk(std::string& out, std::string_view bytes) {
    const int n = static_cast<int>(bytes.size());
    // A GBK byte yields at most one UTF-16 unit, so the byte count is room enough.
    std::vector<WCHAR> wide(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, wide.data(), n);
    for (int i = 0; i < units; ++i) {
        uint32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
            // without its partner has no UTF-8 form and becomes U+FFFD.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        append_code_point(out, cp);
    }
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

// Writes the comma before every member but the first of its scope. A null key writes no name, as
// array elements need.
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
    // The new scope is empty, so its first member takes no comma.
    m_bFirst = true;
    return *this;
}

JsonLine& JsonLine::EndObject() {
    m_line += '}';
    // The enclosing scope now holds at least this object, so whatever follows it needs a comma.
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

// The flag keeps a second call from adding another brace. Nested scopes must be ended before, and
// members added afterwards would land behind the closing brace.
const std::string& JsonLine::Finish() {
    if (!m_bFinished) {
        m_line += '}';
        m_bFinished = true;
    }
    return m_line;
}

void set_trace(QltTraceCallback pfn, void* pUser) {
    // Waits for a callback running on another thread, so the old one is no longer in use there
    // once this returns.
    std::lock_guard lock(TraceMutex());
    g_pfnTrace = pfn;
    g_pTraceUser = pUser;
    g_bTrace.store(pfn != nullptr, std::memory_order_release);
}

bool trace_enabled() {
    return g_bTrace.load(std::memory_order_acquire);
}

void trace_emit(const std::string& line) {
    std::lock_guard lock(TraceMutex());
    // Tested again under the lock, since the hook may have been cleared after trace_enabled
    // answered. The text pointer is good only during the call.
    if (g_pfnTrace != nullptr) g_pfnTrace(line.c_str(), g_pTraceUser);
}

}  // namespace quillet
