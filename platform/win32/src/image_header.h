// What a picture file's header says before any of its pixels is decoded: the format, the size,
// and how much of the file a decoder is given. The same for the Linux and the Windows decoders,
// so both refuse the same files at the same cost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w32 {

// Pictures are icons, a few hundred pixels a side; the limit is a full-HD picture, so that a
// replay's background still loads. At most a quarter of the picture cache, so every picture
// accepted is kept, and small enough that decoding one stays within a frame's budget.
constexpr int kIconMaxSide = 4096;
constexpr int64_t kIconMaxPixels = int64_t(1) << 21;
// An uncompressed picture of that size at 64 bits a pixel, with room for its headers.
constexpr int64_t kIconMaxFileBytes = int64_t(32) << 20;
// Progressive JPEG takes one pass over the picture per scan; the usual scripts use ten or fewer.
constexpr int kIconMaxJpegScans = 32;

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Ico };

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    bool accepted = false;  // a known format, a readable header and a size within the limits
    int width = 0, height = 0;
    // The bytes the decoder is given: a GIF ends after its first frame (the decoder is then given
    // a trailer byte), so that frames the image class never draws are never decoded.
    size_t decode_bytes = 0;
    bool gif_trailer = false;
    // JPEG only: the stream reaches its end-of-image marker (a cut-off one is padded by decoders).
    bool complete = true;
};

PictureHeader probe_picture(const unsigned char* data, size_t size);

// The format's name as the Linux decoder knows it ("png", "jpeg", ...); null for Unknown.
const char* picture_format_name(PictureFormat format);

}  // namespace w32
