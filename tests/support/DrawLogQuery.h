// Small queries over a DC's draw log, and the test images the overlay tests draw from.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace rec {

inline std::vector<DrawLogEntry> Named(const std::vector<DrawLogEntry>& log, const std::string& call) {
    std::vector<DrawLogEntry> out;
    for (const auto& e : log)
        if (e.call == call) out.push_back(e);
    return out;
}

inline std::vector<DrawLogEntry> Named(HDC hDC, const std::string& call) {
    return Named(HostGetDrawLog(hDC), call);
}

// Index of the first entry named call at or after nFrom, or -1.
inline int IndexOf(const std::vector<DrawLogEntry>& log, const std::string& call, size_t nFrom = 0) {
    for (size_t i = nFrom; i < log.size(); ++i)
        if (log[i].call == call) return static_cast<int>(i);
    return -1;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ from nBackground.
template <typename SurfaceT>
int CountInked(const SurfaceT& s, int x0, int y0, int x1, int y1, uint32_t nBackground = 0) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (s.At(x, y) != 0xFFFFFFFFu && s.At(x, y) != nBackground) ++n;
    return n;
}

// Writes a 24-bit bottom-up BMP of one colour (0x00RRGGBB).
inline bool WriteSolidBmp(const std::filesystem::path& path, int nWidth, int nHeight, uint32_t nRgb) {
    const int nStride = (nWidth * 3 + 3) & ~3;
    const uint32_t nImage = static_cast<uint32_t>(nStride * nHeight);
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    out.push_back('B'), out.push_back('M');
    put32(54 + nImage), put32(0), put32(54);
    put32(40), put32(nWidth), put32(nHeight), put16(1), put16(24), put32(0), put32(nImage);
    put32(2835), put32(2835), put32(0), put32(0);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            out.push_back(nRgb & 0xFF);
            out.push_back((nRgb >> 8) & 0xFF);
            out.push_back((nRgb >> 16) & 0xFF);
        }
        for (int p = nWidth * 3; p < nStride; ++p) out.push_back(0);
    }
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) return false;
    const bool bOk = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && bOk;
}

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& strTag) {
#if defined(_WIN32)
        // No mkdtemp in the Windows C runtime: a name from the process and a counter, made with
        // create_directory, which fails rather than reuse a folder that is there.
        static std::atomic<unsigned> s_nCounter{0};
        for (int nTry = 0; nTry < 100 && m_path.empty(); ++nTry) {
            const std::filesystem::path dir =
                std::filesystem::temp_directory_path() /
                ("olvane-" + strTag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(s_nCounter++));
            std::error_code ec;
            if (std::filesystem::create_directory(dir, ec)) m_path = dir;
        }
#else
        std::string templ =
            (std::filesystem::temp_directory_path() / ("olvane-" + strTag + "-XXXXXX")).string();
        if (mkdtemp(templ.data()) != nullptr) m_path = templ;
#endif
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const {
        return m_path;
    }
    std::string File(const std::string& strName) const {
        return (m_path / strName).string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace rec
