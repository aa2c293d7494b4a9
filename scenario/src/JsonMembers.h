// Reading a JSON object's members with their types and bounds checked, for the scenario's
// steps and records: every error names the member's path and says what was wrong, and a
// member nobody read is an error, so a misspelt name never falls back to a default silently.
#pragma once

#include <json/json.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

#include "win32/types.h"

namespace scenario {

// Thrown by the readers only; the step reader turns it into the line's error text.
struct Fail {
    std::string strMessage;
};

[[noreturn]] void Throw(std::string strMessage);

std::string Quote(const std::string& path);
std::string TypeName(const Json::Value& v);
std::string Index(const std::string& path, Json::ArrayIndex i);

long long ToInt(const Json::Value& v, const std::string& path, long long nMin, long long nMax);
bool ToBool(const Json::Value& v, const std::string& path);
// A flag the interface passes as an int32: true, false or an integer.
long long ToFlag(const Json::Value& v, const std::string& path);
std::string ToString(const Json::Value& v, const std::string& path);
const Json::Value& ToArray(const Json::Value& v, const std::string& path, size_t nMax);
// A colour: "#RRGGBB", or the COLORREF value itself (0x00BBGGRR) as an integer.
COLORREF ToColor(const Json::Value& v, const std::string& path);

// A JSON object whose members are each read at most once; Done() reports the ones nobody read,
// so a misspelt member is an error rather than a silent default.
class Members {
public:
    Members(const Json::Value& v, std::string path) : m_v(v), m_path(std::move(path)) {
        if (!v.isObject())
            Throw((m_path.empty() ? std::string("a step") : Quote(m_path)) + " must be a JSON object, not " +
                  TypeName(v));
    }

    std::string Path(const char* name) const { return m_path.empty() ? name : m_path + "." + name; }
    bool Has(const char* name) const { return m_v.isMember(name); }

    const Json::Value* Find(const char* name) {
        const Json::Value* v = m_v.find(name, name + std::strlen(name));
        if (v) m_used.insert(name);
        return v;
    }
    const Json::Value& Need(const char* name) {
        const Json::Value* v = Find(name);
        if (!v) Throw("missing " + Quote(Path(name)));
        return *v;
    }

    long long Int(const char* name, long long nMin, long long nMax) {
        return ToInt(Need(name), Path(name), nMin, nMax);
    }
    long long Int(const char* name, long long nMin, long long nMax, long long nDefault) {
        const Json::Value* v = Find(name);
        return v ? ToInt(*v, Path(name), nMin, nMax) : nDefault;
    }
    std::optional<long long> OptInt(const char* name, long long nMin, long long nMax) {
        const Json::Value* v = Find(name);
        if (!v) return std::nullopt;
        return ToInt(*v, Path(name), nMin, nMax);
    }
    bool Bool(const char* name) { return ToBool(Need(name), Path(name)); }
    bool Bool(const char* name, bool bDefault) {
        const Json::Value* v = Find(name);
        return v ? ToBool(*v, Path(name)) : bDefault;
    }
    long long Flag(const char* name) { return ToFlag(Need(name), Path(name)); }
    std::string String(const char* name) { return ToString(Need(name), Path(name)); }
    std::string String(const char* name, const std::string& strDefault) {
        const Json::Value* v = Find(name);
        return v ? ToString(*v, Path(name)) : strDefault;
    }
    COLORREF Color(const char* name, COLORREF nDefault) {
        const Json::Value* v = Find(name);
        return v ? ToColor(*v, Path(name)) : nDefault;
    }

    // Exactly one of the names must be present; answers its index.
    size_t OneOf(std::initializer_list<const char*> names) {
        std::string list;
        for (const char* name : names) list += (list.empty() ? "" : ", ") + Quote(name);
        size_t found = names.size();
        size_t i = 0;
        for (const char* name : names) {
            if (Has(name)) {
                if (found != names.size()) Throw("give only one of " + list);
                found = i;
            }
            ++i;
        }
        if (found == names.size()) Throw("give one of " + list);
        return found;
    }

    void Done() const {
        for (const std::string& name : m_v.getMemberNames())
            if (!m_used.count(name)) Throw("unknown member " + Quote(Path(name.c_str())));
    }

private:
    const Json::Value& m_v;
    std::string m_path;
    std::set<std::string> m_used;
};

}  // namespace scenario
