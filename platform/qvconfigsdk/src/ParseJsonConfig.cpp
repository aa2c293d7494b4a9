// The SDK's parse entry: checks the arguments, parses the text, and writes the rules that fit.
#include <json/reader.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "RuleRecords.h"
#include "qvconfigsdk/qvconfigsdk.h"
#include "qvconfigsdk/rules.h"

namespace {

// Deep enough for any rule text (about eight levels), shallow enough that neither the reader's
// recursion nor the tree's destruction can exhaust a stack.
constexpr int kStackLimit = 64;

int fail(int* pError, int nCode) {
    if (pError) *pError = nCode;
    return -1;
}

// The rule array of an accepted text, or null: a bare array, or an object's "VideoAnalyseRule" array.
const Json::Value* rule_array(const Json::Value& root) {
    if (root.isArray()) return &root;
    if (!root.isObject()) return nullptr;
    static const char kKey[] = "VideoAnalyseRule";
    const Json::Value* rules = root.find(kKey, kKey + sizeof(kKey) - 1);
    return rules && rules->isArray() ? rules : nullptr;
}

int parse(const char* szCommand, const char* szJson, void* pOut, int nOutSize, int* pError) {
    if (szCommand == nullptr || szJson == nullptr || pOut == nullptr ||
        nOutSize < static_cast<int>(sizeof(QvcRuleConfig)))
        return fail(pError, QVC_ERR_ARGUMENT);
    if (strcmp(szCommand, "VideoAnalyseRule") != 0) return fail(pError, QVC_ERR_COMMAND);

    // The record may be unaligned: read its fields bytewise.
    auto* out = static_cast<uint8_t*>(pOut);
    void* pBuffer = nullptr;
    int32_t nBufferSize = 0;
    memcpy(&pBuffer, out + offsetof(QvcRuleConfig, pBuffer), sizeof(pBuffer));
    memcpy(&nBufferSize, out + offsetof(QvcRuleConfig, nBufferSize), sizeof(nBufferSize));
    if (pBuffer == nullptr && nBufferSize > 0) return fail(pError, QVC_ERR_ARGUMENT);
    const int capacity = pBuffer && nBufferSize > 0 ? nBufferSize / kQvcRuleRecordSize : 0;

    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kStackLimit;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(szJson, szJson + strlen(szJson), &root, &errors)) return fail(pError, QVC_ERR_PARSE);
    const Json::Value* rules = rule_array(root);
    if (rules == nullptr) return fail(pError, QVC_ERR_FORMAT);

    // From here on nothing can fail, so either the whole result is written or nothing is.
    int32_t nWritten = 0;
    for (Json::ArrayIndex i = 0; i < rules->size() && nWritten < capacity; ++i) {
        const Json::Value& rule = (*rules)[i];
        if (!rule.isObject()) continue;
        qvc::write_rule(rule,
                        static_cast<uint8_t*>(pBuffer) + static_cast<size_t>(nWritten) * kQvcRuleRecordSize);
        ++nWritten;
    }
    memcpy(out + offsetof(QvcRuleConfig, nRuleCount), &nWritten, sizeof(nWritten));
    if (pError) *pError = QVC_OK;
    return 0;
}

}  // namespace

extern "C" QVC_API int ParseJsonConfig(const char* szCommand, const char* szJson, void* pOut, int nOutSize,
                                       int* pError) {
    // Exceptions arise only while the text is read (the reader's depth limit, memory), before
    // anything is written.
    try {
        return parse(szCommand, szJson, pOut, nOutSize, pError);
    } catch (const std::bad_alloc&) {
        return fail(pError, QVC_ERR_MEMORY);
    } catch (...) {
        return fail(pError, QVC_ERR_PARSE);
    }
}
