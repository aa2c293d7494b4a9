// The configuration SDK: parses device configuration JSON into binary records.
// Rule record layout: docs/configsdk.md.
#pragma once

#define QVC_API __attribute__((visibility("default")))

extern "C" {
// Parses the section szCommand ("VideoAnalyseRule") of szJson into the 24-byte rule
// configuration record pOut (nOutSize must be 24): fills the parse buffer it points to with one
// record per rule, as many as fit, and writes their number at offset 0. *pError: 0 on success,
// a non-zero code otherwise (nothing is written then). Answers 0 or -1.
QVC_API int ParseJsonConfig(const char* szCommand, const char* szJson, void* pOut, int nOutSize, int* pError);
}
