// Six icon pictures of 30 x 30 (three types, two sets) written as PNG files to a folder of their
// own for the life of the object, for benchmarks that feed the image element.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "win32/win32.h"

namespace bench {

class Icons {
public:
    explicit Icons(const std::string& strFolder) {
        m_dir = std::filesystem::temp_directory_path() / (strFolder + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        for (int i = 0; i < 6; ++i) {
            m_vecPaths.push_back((m_dir / ("icon" + std::to_string(i) + ".png")).string());
            host::Surface icon(30, 30);
            RECT rc{0, 0, 30, 30};
            HBRUSH hBrush = CreateSolidBrush(RGB(40 * i, 200, 255 - 40 * i));
            FillRect(icon.dc(), &rc, hBrush);
            DeleteObject(hBrush);
            HostWriteBitmapPng(icon.bitmap(), m_vecPaths.back().c_str());
            // Dated an hour back, as icons installed with a client are: the image class keeps
            // no picture of a file written within the last moments.
            std::filesystem::last_write_time(
                m_vecPaths.back(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
    }
    ~Icons() { std::filesystem::remove_all(m_dir); }
    Icons(const Icons&) = delete;
    Icons& operator=(const Icons&) = delete;
    const std::vector<std::string>& Paths() const { return m_vecPaths; }

private:
    std::filesystem::path m_dir;
    std::vector<std::string> m_vecPaths;
};

}  // namespace bench
