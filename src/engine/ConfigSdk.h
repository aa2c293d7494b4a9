// The configuration SDK's JSON parse entry (ordinal 1): parses the section named by
// szCommand from szJson into the rule record pOut (of nOutSize bytes), reporting a parse
// error through *pError.
#pragma once

extern "C" {

int ParseJsonConfig(const char* szCommand, const char* szJson, void* pOut, int nOutSize, int* pError);  // 1
}
