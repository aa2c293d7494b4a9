// One input is one picture file: the image class loads it from disk, as the icon element does
// every frame. What it accepts must have a sane size and draw onto a small surface without a
// write outside it; what it refuses must leave the image empty.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Surface.h"
#include "win32/win32.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

// One file per fuzzing process, rewritten for each input and removed at exit.
struct TempFile {
    const std::string path = "/tmp/olvane_fuzz_image_" + std::to_string(getpid());
    ~TempFile() { unlink(path.c_str()); }
};
const std::string& Path() {
    static const TempFile file;
    return file.path;
}

}  // namespace

// Some of the decoder's loaders warn on stderr about malformed files they then refuse (the GIF
// loader asks for a picture of height 0); those messages are the library's, and kept out of the log.
static void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::Surface target(48, 32);
    static const bool handler =
        (g_log_set_handler("GdkPixbuf", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), Quiet,
                           nullptr),
         true);
    (void)handler;
    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;

    CImage image;
    const HRESULT hr = image.Load(Path().c_str());
    if (FAILED(hr)) {
        Check(image.IsNull());
        return 0;
    }
    Check(!image.IsNull());
    const int w = image.GetWidth(), h = image.GetHeight();
    // The icon limit: 4096 a side and 2^21 pixels.
    Check(w > 0 && h > 0 && w <= 4096 && h <= 4096 && int64_t(w) * h <= (int64_t(1) << 21));
    Check(image.GetBPP() == 32 || image.GetBPP() == 24);
    // Inside, across the edges, and far off the surface.
    image.Draw(target.dc(), 5, 3);
    image.Draw(target.dc(), -w / 2, 30);
    image.Draw(target.dc(), 1 << 30, -(1 << 30));
    return 0;
}
