// One input: a byte of choices, then the text.
//   byte 0  bits 0-1 the code page (the ANSI one, 936, UTF-8, or one the layer does not have);
//           bit 2 refuse invalid input; bit 3 the text is NUL-terminated (length -1)
//   then    the text, as bytes for MultiByteToWideChar and as UTF-16 units for
//           WideCharToMultiByte
// Every output goes into a buffer of exactly the size asked for, so a write past it is a
// sanitizer error; a size query must agree with the conversion, and a buffer one short must be
// refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "win32/codepage.h"

namespace {

constexpr UINT kCodePages[] = {CP_ACP, 936, CP_UTF8, 1252};

void Check(bool ok) {
    if (!ok) abort();
}

void ToWide(UINT cp, DWORD flags, const char* src, int len) {
    const int needed = MultiByteToWideChar(cp, flags, src, len, nullptr, 0);
    if (needed <= 0) return;
    auto out = std::make_unique<WCHAR[]>(size_t(needed));
    Check(MultiByteToWideChar(cp, flags, src, len, out.get(), needed) == needed);
    if (needed > 1) {
        auto small = std::make_unique<WCHAR[]>(size_t(needed - 1));
        Check(MultiByteToWideChar(cp, flags, src, len, small.get(), needed - 1) == 0);
        Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    }
}

void ToBytes(UINT cp, const WCHAR* src, int len) {
    BOOL usedDefault = FALSE;
    BOOL* pUsed = cp == CP_UTF8 ? nullptr : &usedDefault;  // UTF-8 takes no default character
    const int needed = WideCharToMultiByte(cp, 0, src, len, nullptr, 0, nullptr, pUsed);
    if (needed <= 0) return;
    auto out = std::make_unique<char[]>(size_t(needed));
    Check(WideCharToMultiByte(cp, 0, src, len, out.get(), needed, nullptr, pUsed) == needed);
    if (needed > 1) {
        auto small = std::make_unique<char[]>(size_t(needed - 1));
        Check(WideCharToMultiByte(cp, 0, src, len, small.get(), needed - 1, nullptr, pUsed) == 0);
        Check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const UINT cp = kCodePages[data[0] & 3];
    const DWORD flags = data[0] & 4 ? MB_ERR_INVALID_CHARS : 0;
    const bool terminated = data[0] & 8;
    const size_t n = size - 1;

    // The bytes in a buffer of their own size, with a NUL after them only when asked for.
    std::vector<char> bytes(data + 1, data + size);
    if (terminated) bytes.push_back('\0');
    ToWide(cp, flags, bytes.data(), terminated ? -1 : int(n));

    std::vector<WCHAR> units(n / 2);
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * sizeof(WCHAR));
    if (terminated) units.push_back(0);
    if (!units.empty()) ToBytes(cp, units.data(), terminated ? -1 : int(n / 2));
    return 0;
}
