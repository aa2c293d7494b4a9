// The Windows image class against drawing a picture decoded once, run under Wine by
// `bench/run --wine`: the icon element's frame loads, draws and releases each placed icon.
#include <win32/win32.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "host/Surface.h"

int main(int argc, char** argv) {
    if (argc > 1) pairtiming::g_filter = argv[1];
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("olvane-bench-image-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "badge.png").string();
    {
        const std::vector<uint32_t> badge = pairtiming::Badge();
        host::Surface icon(32, 32);
        std::copy(badge.begin(), badge.end(), icon.bits());
        if (!HostWriteBitmapPng(icon.bitmap(), path.c_str())) return 1;
    }
    pairtiming::IconLoadReport("icon loaded and drawn every frame, Windows under Wine", path, 1.5);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
