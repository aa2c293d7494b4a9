// A contact sheet: small copies of the frames written, in a grid, each with its file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Picture.h"

namespace replay {

class ContactSheet {
public:
    static constexpr int kMaxThumbnails = 96;
    static constexpr int kThumbnailWidth = 240;

    // nExpected: how many frames will be offered, so that a long replay keeps evenly spaced ones.
    explicit ContactSheet(long long nExpected);

    // Offers a written frame (top-down 32-bit pixels).
    void Add(const uint32_t* pixels, int nWidth, int nHeight, const std::string& strLabel);
    size_t size() const { return m_vecThumbs.size(); }

    // False when nothing was added or the file cannot be written.
    bool Write(const std::string& strPath) const;

private:
    struct Thumb {
        Picture picture;
        std::string strLabel;
    };
    long long m_nStride;
    long long m_nOffered = 0;
    std::vector<Thumb> m_vecThumbs;
};

}  // namespace replay
