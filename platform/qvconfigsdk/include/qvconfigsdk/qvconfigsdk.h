// The configuration SDK: parses device configuration JSON into binary records.
// Rule record layout: qvconfigsdk/rules.h and docs/configsdk.md.
#pragma once

#if defined(_WIN32)
#define QVC_API  // qvconfigsdk.def exports the parse entry, by ordinal and without a name
#else
#define QVC_API __attribute__((visibility("default")))
#endif

// Codes written to *pError.
constexpr int QVC_OK = 0;
constexpr int QVC_ERR_ARGUMENT = 1;  // a null pointer, a record below 24 bytes, a null buffer with a size
constexpr int QVC_ERR_COMMAND = 2;   // a section other than "VideoAnalyseRule"
constexpr int QVC_ERR_PARSE = 3;     // the text is not JSON, or nests deeper than the SDK reads
constexpr int QVC_ERR_FORMAT = 4;    // JSON, but neither a rule array nor an object holding one
constexpr int QVC_ERR_MEMORY = 5;    // memory ran out while the text was read

extern "C" {
// Parses the section szCommand ("VideoAnalyseRule") of szJson into the 24-byte rule
// configuration record pOut (QvcRuleConfig, nOutSize at least 24): fills the parse buffer it
// points to with one record per rule, as many as fit, and writes their number at offset 0.
// *pError (when pError is not null): QVC_OK on success, one of the codes above otherwise;
// nothing else is written then. Answers 0 or -1.
QVC_API int ParseJsonConfig(const char* szCommand, const char* szJson, void* pOut, int nOutSize, int* pError);
}
