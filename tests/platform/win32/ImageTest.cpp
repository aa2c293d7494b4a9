// The image class on gdk-pixbuf: what belongs to this decoder (files made by its own savers) and
// to this platform (refusals measured through /proc). The properties both platforms' classes
// share are in tests/platform/image/ImagePropertiesTest.cpp.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HostileIcons.h"
#include "Pixels.h"
#include "platform/image/DrawnFixture.h"
#include "support/NamedRows.h"

using namespace w32test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector.
std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Truncates and rewrites the existing file rather than replacing it, so the path still leads to
// the same file. The cache test depends on that difference from a rename.
void WriteAll(const fs::path& p, const std::vector<char>& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

// The kernel's notices of changes are read at most every 0.1 ms, so a change shows on every load
// that starts that long after it: a frame later at any frame rate a player has.
void AfterAChange() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int s_n = 0;
        dir = fs::temp_directory_path() /
              ("olvane_image_gdk_" + std::to_string(::getpid()) + "_" + std::to_string(s_n++));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A 4x2 picture: red, green, blue, white over grey, black, grey, half-transparent red.
    fs::path Save(const char* type, bool alpha, int scale = 1) {
        const int w = 4 * scale, h = 2 * scale;
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
        const guint8 colours[8][4] = {{255, 0, 0, 255},     {0, 255, 0, 255},     {0, 0, 255, 255},
                                      {255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255},
                                      {128, 128, 128, 255}, {255, 0, 0, 128}};
        guchar* px = gdk_pixbuf_get_pixels(pb);
        const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guint8* c = colours[(y / scale) * 4 + x / scale];
                std::copy(c, c + n, px + y * stride + x * n);
            }
        const fs::path p = dir / (std::string("fixture.") + type);
        GError* err = nullptr;
        EXPECT_TRUE(gdk_pixbuf_save(pb, p.c_str(), type, &err, nullptr)) << (err ? err->message : "");
        if (err) g_error_free(err);
        g_object_unref(pb);
        return p;
    }
    // Noise does not compress, so cutting the file in half really loses pixel data.
    fs::path SaveNoise(const char* type, bool alpha) {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 64, 64);
        guchar* px = gdk_pixbuf_get_pixels(pb);
        const size_t n = size_t(gdk_pixbuf_get_rowstride(pb)) * 64;
        uint32_t seed = 12345;
        for (size_t i = 0; i < n; ++i) px[i] = guchar((seed = seed * 1103515245u + 12345u) >> 24);
        const fs::path p = dir / (std::string("noise.") + type);
        EXPECT_TRUE(gdk_pixbuf_save(pb, p.c_str(), type, nullptr, nullptr));
        g_object_unref(pb);
        return p;
    }
    fs::path dir;
};

// Files made by gdk-pixbuf's own savers take paths through the decoder that the shared suite's
// files, written byte by byte, do not: deflated PNG, a transformed and subsampled JPEG.
struct SaverRow {
    const char* what;  // the saver's name
    bool alpha;
    int scale;  // lossy formats get uniform 8x8 blocks
    int tolerance;
};

const SaverRow kSavers[] = {{"png", false, 1, 0},
                            {"bmp", false, 1, 0},
                            {"tiff", false, 1, 0},
                            {"jpeg", false, 16, 32},
                            {"ico", true, 1, 0}};

class SavedByGdkPixbuf : public ImageTest, public ::testing::WithParamInterface<SaverRow> {};

TEST_P(SavedByGdkPixbuf, LoadsAndDrawsAtItsOwnSize) {
    const SaverRow& c = GetParam();
    CImage image;
    ASSERT_EQ(image.Load(Save(c.what, c.alpha, c.scale).c_str()), S_OK);
    ExpectFixtureDrawnAtItsOwnSize(image, c.scale, c.tolerance);
}

TEST_P(SavedByGdkPixbuf, CutInHalfIsRefused) {
    const fs::path full = SaveNoise(GetParam().what, GetParam().alpha);
    CImage whole;
    EXPECT_EQ(whole.Load(full.c_str()), S_OK);
    std::vector<char> data = ReadAll(full);
    data.resize(data.size() / 2);
    const fs::path cut = dir / (std::string("cut.") + GetParam().what);
    WriteAll(cut, data);
    CImage image;
    EXPECT_TRUE(FAILED(image.Load(cut.c_str())));
    ExpectEmpty(image);
}

INSTANTIATE_TEST_SUITE_P(Savers, SavedByGdkPixbuf, ::testing::ValuesIn(kSavers), RowName<SaverRow>);

// Peak and current resident set in KiB, from /proc/self/status; -1 where it cannot be read.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    // The field must start the line. stol then skips the blanks after it and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Bytes this process has read from files so far, less the reading of the figures themselves.
class ReadBytes {
public:
    ReadBytes() { Since(); }
    long long Since() {
        const long long last = m_last, own = m_own;
        m_last = Read();
        return m_last - last - own;
    }

private:
    long long Read() {
        const int fd = ::open("/proc/self/io", O_RDONLY);
        char buf[512] = {};
        const ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf - 1) : -1;
        if (fd >= 0) ::close(fd);
        m_own = n > 0 ? n : 0;  // counted in the next figures
        const char* at = std::strstr(buf, "rchar: ");
        return at ? std::atoll(at + 7) : -1;
    }
    long long m_last = 0, m_own = 0;
};

// Files that claim or hold far more pixels than an icon are refused from their header, within a
// few megabytes, and the refusal is kept by the file's version: a load after the first reads
// nothing of the file (only its identity), until the file changes. A real picture at the limit
// is drawn and kept the same way.
TEST_F(ImageTest, PicturesOverTheIconLimitAreRefusedFromTheHeaderOnceUntilTheFileChanges) {
    std::vector<hostile::Case> cases = hostile::Cases();
    {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4097, 1);
        gdk_pixbuf_fill(pb, 0);
        gchar* buf = nullptr;
        gsize n = 0;
        ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pb, &buf, &n, "jpeg", nullptr, nullptr));
        cases.push_back({"jpeg_4097x1", hostile::Bytes(buf, buf + n), false});
        g_free(buf);
        g_object_unref(pb);
    }
    // An icon directory whose one entry is a PNG of 8193 x 8192 (its directory says 256 x 256).
    hostile::Bytes ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
    const hostile::Bytes png = hostile::BlackPng(8193, 8192);
    hostile::Le32(ico, uint32_t(png.size())), hostile::Le32(ico, 22);
    ico.insert(ico.end(), png.begin(), png.end());
    cases.push_back({"ico_with_png_8193x8192", ico, false});
    // Icon entries the decoder reserved gigabytes for before reading them.
    cases.push_back({"ico_entry_past_the_end", hostile::IcoEntryPastTheEnd(), false});
    cases.push_back({"ico_entry_with_a_billion_colours", hostile::IcoEntryWithABillionColours(), false});

    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path good = Save("png", false);
    // Writing 5 to clear_refs sets the peak back to the current resident set.
    const bool memory = bool(std::ofstream("/proc/self/clear_refs").write("5", 1));
    // In the build tree rather than the shared temporary folder: the notices about the other files
    // of a folder on the path are read too, and would count as reads.
    const fs::path quiet = fs::current_path() / dir.filename();
    fs::create_directories(quiet);
    ReadBytes reads;
    for (const hostile::Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = quiet / c.name;
        WriteAll(p, std::vector<char>(c.bytes.begin(), c.bytes.end()));
        fs::last_write_time(p, past);
        if (memory) std::ofstream("/proc/self/clear_refs").write("5", 1);
        const long nBefore = StatusKiB("VmRSS:"), nSpanBefore = StatusKiB("VmPeak:");
        reads.Since();
        CImage image;
        EXPECT_EQ(SUCCEEDED(image.Load(p.c_str())), c.accepted);
        EXPECT_GE(reads.Since(), (long long)c.bytes.size()) << "the first load reads the file";
        if (memory) {
            EXPECT_LT(StatusKiB("VmHWM:") - nBefore, 64 * 1024) << "KiB resident beyond the start";
            // Reserved and never touched is not resident: the address space shows it.
            EXPECT_LT(StatusKiB("VmPeak:") - nSpanBefore, 256 * 1024)
                << "KiB of address space beyond the start";
        }
        // The notices of the files changed before are read by the next load: out of the count.
        AfterAChange();
        CImage().Load(p.c_str());
        reads.Since();
        for (int frame = 0; frame < 3; ++frame) {
            CImage again;
            EXPECT_EQ(SUCCEEDED(again.Load(p.c_str())), c.accepted);
            EXPECT_EQ(again.GetWidth(), image.GetWidth());
        }
        EXPECT_EQ(reads.Since(), 0) << "later loads read nothing of the file";
        if (c.accepted) {
            host::Surface s(8, 8, kBackground);
            EXPECT_TRUE(image.Draw(s.dc(), 0, 0));
            EXPECT_EQ(s.At(7, 7), 0u);
        }
        // A new version is looked at again.
        fs::remove(p);
        fs::copy_file(good, p);
        fs::last_write_time(p, past);
        AfterAChange();
        CImage changed;
        EXPECT_EQ(changed.Load(p.c_str()), S_OK);
        EXPECT_EQ(changed.GetWidth(), 4);
    }
    fs::remove_all(quiet);
}

}  // namespace
