// The trace hook: while a callback is set, every entry call is reported once as one compact
// JSON object. Texts are reported as JSON strings (UTF-8); records are summarised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Model.h"
#include "quillet/quillet.h"

namespace quillet {

// Builds one JSON object by appending members in order.
class JsonLine {
public:
    explicit JsonLine(const char* szCall);

    JsonLine& Num(const char* szKey, long long nValue);
    JsonLine& Bool(const char* szKey, bool bValue);
    JsonLine& Null(const char* szKey);
    JsonLine& Text(const char* szKey, std::string_view bytes, Encoding encoding);
    JsonLine& Str(const char* szKey, std::string_view ascii) { return Text(szKey, ascii, Encoding::Utf8); }
    // Nested objects and arrays: a key opens a member, no key an element of the open array.
    JsonLine& BeginObject(const char* szKey = nullptr);
    JsonLine& EndObject();
    JsonLine& BeginArray(const char* szKey = nullptr);
    JsonLine& EndArray();
    JsonLine& Element(long long nValue);

    // Closes the object and answers the line.
    const std::string& Finish();

private:
    void Key(const char* szKey);

    std::string m_line;
    bool m_bFirst = true;
    bool m_bFinished = false;
};

// Appends bytes as a JSON string body: UTF-8 is checked (a broken sequence becomes U+FFFD),
// ANSI is converted from the GBK code page.
void append_json_string(std::string& out, std::string_view bytes, Encoding encoding);

void set_trace(QltTraceCallback pfn, void* pUser);
bool trace_enabled();
// Reports the line when a callback is set; callbacks are called one at a time.
void trace_emit(const std::string& line);

}  // namespace quillet
