/*
 * Wraps memcpy and vsnprintf so that the caller's buffer ends up terminated within its given size,
 * with null arguments handled first.
 */
#include "base/DStr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VKM::DStr {

char* strcpy_x(char* szDst, size_t nSize, const char* szSrc) {
    if (szDst == nullptr || nSize == 0) return szDst;
    size_t n = 0;
    if (szSrc != nullptr) {
        // Read no further than the bound nor past the terminator.
        n = strnlen(szSrc, nSize - 1);
        memcpy(szDst, szSrc, n);
    }
    szDst[n] = '\0';
    return szDst;
}

int sprintf_x(char* szDst, size_t nSize, const char* szFormat, ...) {
    if (szDst == nullptr || nSize == 0) return -1;
    if (szFormat == nullptr) {
        szDst[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, szFormat);
    int n = vsnprintf(szDst, nSize, szFormat, args);
    va_end(args);
    if (n < 0) {
        szDst[0] = '\0';
        return -1;
    }
    // vsnprintf answers the length the whole text needed: 10 characters into nSize 8 give 10, and
    // 7 is answered.
    return static_cast<size_t>(n) >= nSize ? static_cast<int>(nSize - 1) : n;
}

}  // namespace VKM::DStr
