// The JSON side of the kind-5 texts: a bounded copy of the block, a parse that cannot be driven
// into deep recursion, the compact writer, and reads that check the type before they convert
// (the JSON library throws on a mismatch).
#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace VKM::Decode {

// A kind-5 block as received. The text ends at the first NUL inside the nLen bytes, or at nLen;
// nothing past nLen is ever read.
struct TextBlock {
    std::string strBuf;   // the nLen bytes of the block (none for a negative nLen)
    size_t nTextLen = 0;  // bytes of text before the first NUL in strBuf
    int nLen = 0;         // the length as received

    TextBlock(const char* pData, int nLen);

    const char* Text() const { return strBuf.c_str(); }
    // Whether the received length counts a NUL after the text; a rewritten text is handed on the
    // same way.
    bool CountsNul() const { return nTextLen < strBuf.size(); }
};

// The parser's nesting cap: a value inside 64 nested arrays or objects fails the parse (64 empty
// nested containers still parse). Real rule and event texts stay below ten levels; the cap keeps
// the parser's, the tree's and the writer's recursion short on any thread.
constexpr int kMaxJsonDepth = 64;

// Parses [pBegin, pEnd) with the acceptance of the library's classic reader (comments allowed,
// no trailing commas, no byte order mark, trailing text ignored), but for the depth cap and one
// leniency of this reader that no setting turns off: a number may start with '+'. False on any
// failure, never a throw.
bool ParseJson(const char* pBegin, const char* pEnd, Json::Value& root);

// The compact one-line form of the library's fast writer, including its closing line feed.
std::string WriteCompact(const Json::Value& root);
// The compact form of v, and of a string (a member name), appended to out; no line feed.
void AppendCompact(std::string& out, const Json::Value& v);
void AppendCompactString(std::string& out, const char* pBegin, const char* pEnd);

// The compact form of an object, its members in the tree's own order (the sorted order the
// writer uses), each value written by writeValue(pName, pNameEnd, value).
template <typename WriteValue>
void AppendMembers(std::string& out, const Json::Value& v, WriteValue&& writeValue) {
    out += '{';
    bool bFirst = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!bFirst) out += ',';
        bFirst = false;
        const char* pEnd = nullptr;
        const char* pName = it.memberName(&pEnd);
        AppendCompactString(out, pName, pEnd);
        out += ':';
        writeValue(pName, pEnd, *it);
    }
    out += '}';
}

// The compact form of an array, each element written by writeElement(element). By iterator:
// indexing looks every element up in the array's map.
template <typename WriteElement>
void AppendElements(std::string& out, const Json::Value& v, WriteElement&& writeElement) {
    out += '[';
    bool bFirst = true;
    for (const Json::Value& element : v) {
        if (!bFirst) out += ',';
        bFirst = false;
        writeElement(element);
    }
    out += ']';
}

// The member, when v is an object that has it; null otherwise.
const Json::Value* Member(const Json::Value& v, const char* szName);
// The member, when it is there and is an array; null otherwise.
const Json::Value* ArrayMember(const Json::Value& v, const char* szName);
// The member's text when it is a string, else the empty text.
std::string StringMember(const Json::Value& v, const char* szName);
// Whether v holds a number that the library's integer conversion accepts; then nOut is that
// integer (a fraction is truncated toward zero).
bool ReadInt(const Json::Value& v, int& nOut);
// A point is an array whose elements 0 and 1 are such numbers.
bool ReadPoint(const Json::Value& v, int& nX, int& nY);

}  // namespace VKM::Decode
