#include "decode/JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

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
        thread_local std::unique_ptr<Json::CharReader> pReader = MakeReader();
        std::string strErrors;
        if (pReader->parse(pBegin, pEnd, &root, &strErrors)) return true;
    } catch (...) {
        // The depth cap and the allocator report by throwing.
    }
    root = Json::Value();
    return false;
}

std::string WriteCompact(const Json::Value& root) {
    thread_local std::unique_ptr<Json::StreamWriter> pWriter = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["commentStyle"] = "None";
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    pWriter->write(root, &out);
    out << '\n';
    return std::move(out).str();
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
