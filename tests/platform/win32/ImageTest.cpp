// The image class: every format loads a fixture made here; broken files fail cleanly.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HostileIcons.h"
#include "Pixels.h"

using namespace w32test;
namespace fs = std::filesystem;

namespace {

std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::vector<char>& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

// A 1x1 GIF whose only pixel is palette entry 0, red: gdk-pixbuf has no GIF saver.
const unsigned char kRedGif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
                                 0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};

// The kernel's notices of changes are read at most every 0.1 ms, so a change shows on every load
// that starts that long after it: a frame later at any frame rate a player has.
void AfterAChange() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("olvane_image_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    fs::path SaveGif() {
        const fs::path p = dir / "fixture.gif";
        WriteAll(p, std::vector<char>(std::begin(kRedGif), std::end(kRedGif)));
        return p;
    }

    fs::path dir;
};

TEST_F(ImageTest, EachFormatLoadsAndDrawsAtItsOwnSize) {
    const struct {
        const char* type;
        bool alpha;
        int scale;  // lossy formats get uniform 8x8 blocks
        int tolerance;
    } cases[] = {{"png", false, 1, 0},
                 {"bmp", false, 1, 0},
                 {"tiff", false, 1, 0},
                 {"jpeg", false, 16, 32},
                 {"ico", true, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const fs::path p = Save(c.type, c.alpha, c.scale);
        CImage image;
        ASSERT_EQ(image.Load(p.c_str()), S_OK);
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), 4 * c.scale);
        EXPECT_EQ(image.GetHeight(), 2 * c.scale);
        host::Surface s(40 * c.scale, 20 * c.scale, kBackground);
        const int x0 = 3 * c.scale, y0 = 5 * c.scale;
        ASSERT_TRUE(image.Draw(s.dc(), x0, y0));
        const int mid = c.scale / 2;
        auto near = [&](int col, int row, uint32_t want) {
            const uint32_t got = s.At(x0 + col * c.scale + mid, y0 + row * c.scale + mid);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.tolerance)
                    << "pixel " << col << "," << row;
        };
        near(0, 0, 0xFF0000);
        near(1, 0, 0x00FF00);
        near(2, 0, 0x0000FF);
        near(3, 0, 0xFFFFFF);
        near(1, 1, 0x000000);
        const Box b = Changed(s);
        EXPECT_EQ(b.left, x0);
        EXPECT_EQ(b.top, y0);
        EXPECT_EQ(b.right, x0 + 4 * c.scale - 1);
        EXPECT_EQ(b.bottom, y0 + 2 * c.scale - 1);
    }
    CImage gif;
    ASSERT_EQ(gif.Load(SaveGif().c_str()), S_OK);
    EXPECT_EQ(gif.GetWidth(), 1);
    host::Surface s(4, 4, kBackground);
    EXPECT_TRUE(gif.Draw(s.dc(), 2, 1));
    EXPECT_EQ(s.At(2, 1), 0xFF0000u);
    EXPECT_EQ(Changed(s).right, 2);
}

// Pictures with alpha go through AlphaBlend with their colours as loaded, not premultiplied;
// pictures without it are copied.
TEST_F(ImageTest, AlphaPicturesBlendAsLoadedAndOthersAreCopied) {
    CImage rgba, rgb;
    ASSERT_EQ(rgba.Load(Save("png", true).c_str()), S_OK);
    EXPECT_EQ(rgba.GetBPP(), 32);
    host::Surface s(8, 4, 0x000000FF);
    rgba.Draw(s.dc(), 0, 0);
    // Straight red at alpha 128 over blue: red saturates, blue keeps 127/255 of itself.
    EXPECT_EQ(s.At(3, 1), 0xFF007Fu);
    EXPECT_EQ(s.At(0, 0), 0xFF0000u) << "opaque pixels replace";

    fs::path plain = dir / "plain.png";
    fs::rename(Save("png", false), plain);
    ASSERT_EQ(rgb.Load(plain.c_str()), S_OK);
    EXPECT_EQ(rgb.GetBPP(), 24);
    host::Surface t(8, 4, 0x000000FF);
    rgb.Draw(t.dc(), 0, 0);
    EXPECT_EQ(t.At(2, 1), 0x808080u);
    EXPECT_EQ(t.At(3, 1), 0xFF0000u) << "without alpha the half-transparent red is plain red";
    EXPECT_EQ(t.bits()[0] >> 24, 0u) << "copied pixels carry no alpha";
}

TEST_F(ImageTest, BrokenMissingAndUnknownFilesFailCleanly) {
    std::vector<fs::path> broken;
    for (const char* type : {"png", "bmp", "tiff", "jpeg", "ico"}) {
        const fs::path full = SaveNoise(type, std::string(type) == "ico");
        CImage whole;
        EXPECT_EQ(whole.Load(full.c_str()), S_OK) << type;
        std::vector<char> data = ReadAll(full);
        data.resize(data.size() / 2);
        const fs::path cut = dir / (std::string("cut.") + type);
        WriteAll(cut, data);
        broken.push_back(cut);
    }
    std::vector<char> gif(std::begin(kRedGif), std::end(kRedGif) - 8);
    WriteAll(dir / "cut.gif", gif);
    broken.push_back(dir / "cut.gif");
    WriteAll(dir / "empty.png", {});
    broken.push_back(dir / "empty.png");
    WriteAll(dir / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    broken.push_back(dir / "text.png");
    broken.push_back(dir / "missing.png");
    broken.push_back(dir);  // a directory
    for (const fs::path& p : broken) {
        SCOPED_TRACE(p.filename().string());
        CImage image;
        EXPECT_TRUE(FAILED(image.Load(p.c_str())));
        EXPECT_TRUE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), 0);
        host::Surface s(4, 4);
        EXPECT_FALSE(image.Draw(s.dc(), 0, 0));
    }
    CImage image;
    EXPECT_EQ(image.Load((dir / "missing.png").c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(image.Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(image.Load(""), E_INVALIDARG);
}

// Peak and current resident set in KiB, from /proc/self/status; -1 where it cannot be read.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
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
        const long nBefore = StatusKiB("VmRSS:");
        reads.Since();
        CImage image;
        EXPECT_EQ(SUCCEEDED(image.Load(p.c_str())), c.accepted);
        EXPECT_GE(reads.Since(), (long long)c.bytes.size()) << "the first load reads the file";
        if (memory) {
            EXPECT_LT(StatusKiB("VmHWM:") - nBefore, 64 * 1024) << "KiB resident beyond the start";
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

// Paths come in the ANSI code page and reach the file system as UTF-8.
TEST_F(ImageTest, PathsAreReadInCodePage936) {
    const fs::path utf8 = dir / "\xE5\x9B\xBE\xE6\xA0\x87.png";  // 图标.png
    fs::rename(Save("png", false), utf8);
    const std::string gbk = dir.string() + "/\xCD\xBC\xB1\xEA.png";
    CImage image;
    EXPECT_EQ(image.Load(gbk.c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_TRUE(FAILED(image.Load((dir.string() + "/\xCD").c_str()))) << "a cut GBK character";
}

// Decoded pictures are kept between loads, but every load checks the file: whatever changed
// shows at once, a missing or broken file fails, and a picture already loaded keeps its pixels.
// The fixtures are dated an hour back, as installed icons are, so that the first load is kept.
TEST_F(ImageTest, KeptPicturesFollowTheFileOnEveryLoad) {
    const auto solid = [this](const fs::path& p, guint32 rgba) {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 1);
        gdk_pixbuf_fill(pb, rgba);
        const fs::path tmp = dir / "tmp.bmp";
        ASSERT_TRUE(gdk_pixbuf_save(pb, tmp.c_str(), "bmp", nullptr, nullptr));
        g_object_unref(pb);
        fs::rename(tmp, p);
    };
    const auto age = [](const fs::path& p, fs::file_time_type t) { fs::last_write_time(p, t); };
    const struct {
        const char* name;
        std::function<void(const fs::path&, fs::file_time_type)> change;
        HRESULT result;
        uint32_t pixel;
    } cases[] = {
        {"unchanged", [](const fs::path&, fs::file_time_type) {}, S_OK, 0xFF0000},
        {"rewritten in place, size and time kept",
         [&](const fs::path& p, fs::file_time_type t) {
             const fs::path other = dir / "other.bmp";
             solid(other, 0x00FF00FF);
             WriteAll(p, ReadAll(other));
             age(p, t);
         },
         S_OK, 0x00FF00},
        {"replaced by another file",
         [&](const fs::path& p, fs::file_time_type t) { solid(p, 0x0000FFFF), age(p, t); }, S_OK, 0x0000FF},
        {"removed", [](const fs::path& p, fs::file_time_type) { fs::remove(p); },
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0},
        {"cut short", [](const fs::path& p, fs::file_time_type) { fs::resize_file(p, 20); }, E_FAIL, 0},
        {"its folder replaced by another holding another picture",
         [&](const fs::path& p, fs::file_time_type t) {
             fs::rename(p.parent_path(), dir / "old");
             fs::create_directories(p.parent_path());
             solid(p, 0x0000FFFF), age(p, t);
         },
         S_OK, 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "icons" / "icon.bmp";
        fs::create_directories(p.parent_path());
        solid(p, 0xFF0000FF);
        const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        age(p, past);
        CImage before, again, after;
        ASSERT_EQ(before.Load(p.c_str()), S_OK);
        ASSERT_EQ(again.Load(p.c_str()), S_OK);
        c.change(p, past);
        AfterAChange();
        EXPECT_EQ(after.Load(p.c_str()), c.result);
        host::Surface s(2, 1, 0);
        if (SUCCEEDED(c.result)) {
            ASSERT_TRUE(after.Draw(s.dc(), 0, 0));
            EXPECT_EQ(s.At(1, 0), c.pixel);
        } else {
            EXPECT_TRUE(after.IsNull());
        }
        ASSERT_TRUE(before.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(1, 0), 0xFF0000u) << "a picture loaded before the change keeps its pixels";
        fs::remove_all(p.parent_path());
        fs::remove_all(dir / "old");
    }
}

// Far more pictures than are kept: each stays whole for the images that hold it.
TEST_F(ImageTest, PicturesOutliveTheirPlaceInTheCache) {
    std::vector<CImage> images(100);
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (size_t i = 0; i < images.size(); ++i) {
        const fs::path p = dir / ("icon" + std::to_string(i) + ".png");
        fs::rename(Save("png", false), p);
        fs::last_write_time(p, past);
        ASSERT_EQ(images[i].Load(p.c_str()), S_OK);
    }
    for (CImage& image : images) {
        host::Surface s(4, 2, 0);
        ASSERT_TRUE(image.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(0, 0), 0xFF0000u);
        EXPECT_EQ(s.At(3, 1), 0xFF0000u);
    }
}

// The decoder is chosen from the file's first bytes, whatever the name says.
TEST_F(ImageTest, TheFirstBytesChooseTheDecoder) {
    for (const char* type : {"png", "bmp", "tiff", "jpeg", "ico"}) {
        SCOPED_TRACE(type);
        const fs::path p = dir / "picture.gif";
        fs::rename(Save(type, std::string(type) == "ico", 16), p);
        CImage image;
        EXPECT_EQ(image.Load(p.c_str()), S_OK);
        EXPECT_EQ(image.GetWidth(), 64);
        std::vector<char> bytes = ReadAll(p);
        for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        WriteAll(p, bytes);
        EXPECT_TRUE(FAILED(image.Load(p.c_str()))) << "the right start, then noise";
    }
}

TEST_F(ImageTest, LoadingAgainReplacesAndDestroyEmpties) {
    CImage image;
    ASSERT_EQ(image.Load(Save("bmp", false, 2).c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 8);
    ASSERT_EQ(image.Load(SaveGif().c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 1);
    image.Destroy();
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetBPP(), 0);
    image.Destroy();
    EXPECT_FALSE(image.Draw(nullptr, 0, 0));
    ASSERT_EQ(image.Load(SaveGif().c_str()), S_OK);
    EXPECT_FALSE(image.Draw(nullptr, 0, 0)) << "no destination DC";
}

}  // namespace
