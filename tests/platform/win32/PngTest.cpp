// PNG output, read back with gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Pixels.h"

using namespace w32test;

namespace {

TEST(Png, WritesTheSurfaceAsRgb) {
    host::Surface s(7, 5, 0x00102030);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 128, 0));
    HGDIOBJ old = SelectObject(s.dc(), pen);
    // The line ends before x = 7, so it colours all 7 pixels of the bottom row and leaves the
    // other rows at the fill colour.
    MoveToEx(s.dc(), 0, 4, nullptr);
    LineTo(s.dc(), 7, 4);
    SelectObject(s.dc(), old);
    DeleteObject(pen);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "olvane_png_test.png";
    ASSERT_TRUE(HostWriteBitmapPng(s.bitmap(), path.c_str()));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 7);
    EXPECT_EQ(gdk_pixbuf_get_height(pb), 5);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pb))
        << "GDI leaves the alpha byte 0; the PNG must not be transparent";
    // Without alpha a pixel is 3 bytes in the order red, green, blue. Rows may be padded, so they
    // are reached by the stride and not by 7 * 3.
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    EXPECT_EQ(px[0], 0x10);
    EXPECT_EQ(px[1], 0x20);
    EXPECT_EQ(px[2], 0x30);
    // This is the last pixel, row 4 and column 6. Finding the pen's colour there shows that the
    // rows are not upside down.
    const guchar* last = px + 4 * stride + 6 * 3;
    EXPECT_EQ(last[0], 255);
    EXPECT_EQ(last[1], 128);
    EXPECT_EQ(last[2], 0);
    g_object_unref(pb);

    // The second write goes through the DC, which finds its selected bitmap, and lands on a file
    // that already exists.
    ASSERT_TRUE(HostWriteDCPng(s.dc(), path.c_str()));
    std::filesystem::remove(path);
}

// Every pixel of a noisy surface comes back, so no row filter or row order is wrong.
TEST(Png, EveryPixelOfANoisySurfaceRoundTrips) {
    // A row is 97 * 3 = 291 bytes, not a multiple of 4, so mixing up padded and unpadded rows
    // would shift the picture.
    constexpr int kW = 97, kH = 61;
    host::Surface s(kW, kH);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Every seventh row is a smooth ramp and the others are noise, so the encoder meets
            // both kinds of data. The ramp adds at most 96 to 0x80 and so stays within the blue
            // byte.
            s.bits()[y * kW + x] = (y % 7 == 0) ? 0x00406080u + uint32_t(x) : (seed >> 8);
        }
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "olvane_png_noise.png";
    ASSERT_TRUE(HostWriteBitmapPng(s.bitmap(), path.c_str()));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    // The file is removed before the checks, because a failed assertion would leave the test at
    // once.
    std::filesystem::remove(path);
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(pb), kW);
    ASSERT_EQ(gdk_pixbuf_get_height(pb), kH);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    // Wrong pixels are counted and reported once, since a check for each of the 5917 pixels could
    // flood the output.
    int nWrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t want = s.bits()[y * kW + x] & 0xFFFFFF;
            const guchar* p = px + y * stride + x * 3;
            nWrong += ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]) != want;
        }
    EXPECT_EQ(nWrong, 0);
    g_object_unref(pb);
}

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of throwing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order of a directory listing is unspecified, so the names are sorted before they are
// compared. A link is listed under its own name.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A surface whose PNG is tens of kilobytes: noise does not compress.
void FillNoise(host::Surface& s, uint32_t seed) {
    for (int i = 0; i < s.width() * s.height(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.bits()[i] = seed >> 8;
    }
}

// Each test gets a new folder of its own, so a listing shows exactly what the test and the writer
// put there, stray temporary files included.
class PngFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X letters in place, so it needs a writable string, which then holds
        // the real path.
        std::string tmpl = (fs::temp_directory_path() / "olvane-png-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

// Files larger than a few kilobytes cannot be written while this lives: a full disk, for one
// process. Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write can meet the limit while the
    // signal would still end the process.
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        // Only the soft limit is lowered. The hard one stays, which lets the destructor raise the
        // limit again without special rights.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // The order is the reverse of the constructor's: the limit is lifted first, while the signal
    // is still ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

// A write that fails leaves whatever the path named as it was, and nothing beside it.
TEST_F(PngFiles, AFailedWriteLeavesWhatWasThere) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    host::Surface s(200, 200);
    FillNoise(s, 7);
    const fs::path picture = m_dir / "frame.png", link = m_dir / "full.png";
    std::ofstream(picture, std::ios::binary) << "the picture before";
    fs::create_symlink("/dev/full", link);
    {
        SCOPED_TRACE("an existing picture on a full disk");
        // The limit applies to the whole process, so it covers just this call. The noise holds 200
        // * 200 * 3 = 120000 bytes of colour, far more than the 4096 allowed.
        FileSizeLimit full;
        EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), picture.c_str()));
    }
    EXPECT_EQ(ReadAll(picture), "the picture before");
    {
        SCOPED_TRACE("a link to a device that refuses writes");
        EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), link.c_str()));
        // The link must survive the failure as a link and not be swapped for an ordinary file.
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(Names(m_dir), (std::vector<std::string>{"frame.png", "full.png"}));
}

// A write that succeeds replaces the file a link names, keeps the link and the file's
// permissions, and leaves nothing beside it.
TEST_F(PngFiles, ASuccessfulWriteReplacesTheFileInPlace) {
    host::Surface s(16, 8, 0x00112233);
    const fs::path picture = m_dir / "frame.png", link = m_dir / "latest.png";
    std::ofstream(picture, std::ios::binary) << "old";
    // Read and write for the owner and read for the group differ from the usual mode of a new
    // file, so a writer that swaps in a new file has to carry the mode over.
    fs::permissions(picture, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative, so it must be resolved from the link's folder and not from the
    // current one.
    fs::create_symlink("frame.png", link);
    ASSERT_TRUE(HostWriteBitmapPng(s.bitmap(), link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    // The PNG signature has these three letters after its first byte.
    EXPECT_EQ(ReadAll(picture).substr(1, 3), "PNG");
    EXPECT_EQ(fs::status(picture).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(m_dir), (std::vector<std::string>{"frame.png", "latest.png"}));
}

// A bad path, a missing or wrong kind of handle and a DC without a surface each give a plain
// false, with no crash.
TEST(Png, FailsCleanly) {
    host::Surface s(4, 4);
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), "/nonexistent-dir/x.png"));
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), nullptr));
    EXPECT_FALSE(HostWriteBitmapPng(s.bitmap(), ""));
    EXPECT_FALSE(HostWriteBitmapPng(nullptr, "/tmp/x.png"));
    EXPECT_FALSE(HostWriteBitmapPng(reinterpret_cast<HBITMAP>(GetStockObject(DC_PEN)), "/tmp/x.png"));
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(HostWriteDCPng(bare, "/tmp/olvane_bare.png")) << "no surface selected";
    DeleteDC(bare);
}

}  // namespace
