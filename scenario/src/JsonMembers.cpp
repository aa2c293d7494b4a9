/*
 * Checks single JSON values for type and range and converts them, for Members and the record
 * readers. Each converter returns a usable value or throws Fail with a message that quotes the
 * value's path; none falls back to a default.
 */
#include "JsonMembers.h"

namespace scenario {

[[noreturn]] void Throw(std::string strMessage) {
    throw Fail{std::move(strMessage)};
}

std::string Quote(const std::string& path) {
    return "\"" + path + "\"";
}

std::string TypeName(const Json::Value& v) {
    switch (v.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return "a number";
        case Json::stringValue:
            return "a string";
        case Json::booleanValue:
            return "a boolean";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
    }
    // Reached only if the type is none of those listed above.
    return "a value";
}

long long ToInt(const Json::Value& v, const std::string& path, long long nMin, long long nMax) {
    if (!v.isInt64() || v.isBool())
        Throw(Quote(path) + " must be an integer" + (v.isNumeric() ? std::string() : ", not " + TypeName(v)));
    // Read only after the isInt64 check, since asInt64 throws an exception of JsonCpp's own, not
    // Fail, for a value it cannot convert.
    const long long n = v.asInt64();
    if (n < nMin || n > nMax)
        Throw(Quote(path) + " must be " + std::to_string(nMin) + " to " + std::to_string(nMax) + ", not " +
              std::to_string(n));
    return n;
}

bool ToBool(const Json::Value& v, const std::string& path) {
    if (!v.isBool()) Throw(Quote(path) + " must be true or false, not " + TypeName(v));
    return v.asBool();
}

// An integer is passed on as it is, not reduced to 0 or 1: 2 stays 2.
long long ToFlag(const Json::Value& v, const std::string& path) {
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isInt64()) return ToInt(v, path, INT32_MIN, INT32_MAX);
    Throw(Quote(path) + " must be true, false or an integer, not " + TypeName(v));
}

std::string ToString(const Json::Value& v, const std::string& path) {
    if (!v.isString()) Throw(Quote(path) + " must be a string, not " + TypeName(v));
    return v.asString();
}

const Json::Value& ToArray(const Json::Value& v, const std::string& path, size_t nMax) {
    if (!v.isArray()) Throw(Quote(path) + " must be an array, not " + TypeName(v));
    // nMax itself is still allowed. Callers check here before their loop, so no element of an
    // overlong array is read.
    if (v.size() > nMax) Throw(Quote(path) + " holds more than " + std::to_string(nMax) + " elements");
    return v;
}

COLORREF ToColor(const Json::Value& v, const std::string& path) {
    if (v.isString()) {
        const std::string s = v.asString();
        // Gives -1 for a character that is no hex digit, which ends the digit loop below.
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        bool ok = s.size() == 7 && s[0] == '#';
        int digits[6] = {};
        // The size test in ok comes first, so s[i + 1] never reads past the seven characters.
        for (int i = 0; ok && i < 6; ++i) ok = (digits[i] = hex(s[i + 1])) >= 0;
        if (!ok) Throw(Quote(path) + " must be \"#RRGGBB\" or a COLORREF integer");
        // RGB puts red in the lowest byte: "#102030" gives 0x00302010, so the integer form has its
        // bytes in the opposite order to the text.
        return RGB(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    }
    if (v.isInt64()) return static_cast<COLORREF>(ToInt(v, path, 0, 0xFFFFFFFFll));
    Throw(Quote(path) + " must be \"#RRGGBB\" or a COLORREF integer, not " + TypeName(v));
}

std::string Index(const std::string& path, Json::ArrayIndex i) {
    return path + "[" + std::to_string(i) + "]";
}

}  // namespace scenario
