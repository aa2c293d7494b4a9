// Bounded string functions.
#pragma once

#include <cstddef>

namespace VKM::DStr {

// Copies at most nSize - 1 bytes of szSrc into szDst and always terminates it. nSize 0 (or a
// null destination) writes nothing; a null source gives the empty text. Answers szDst.
char* strcpy_x(char* szDst, size_t nSize, const char* szSrc);

// printf-style formatting into at most nSize bytes, always terminated when nSize > 0.
// Answers the number of bytes written, without the terminator (the text is cut to fit),
// or -1 on a formatting error, a null format (the text is then empty) or nSize 0.
int sprintf_x(char* szDst, size_t nSize, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

}  // namespace VKM::DStr
