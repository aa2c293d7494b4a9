// The image class on Windows (GDI+ decoding, the real GDI drawing): every format loads a fixture
// made here with GDI+'s own encoders; broken, missing, unknown and oversized files fail cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

// GDI+'s headers need the COM declarations first.
#include <objidl.h>

#include "win32/win32.h"
// (kept apart, so that include sorting leaves the order)
#include <gdiplus.h>

#include "../../../platform/win32/src/gdiplus_session.h"
#include "HostileIcons.h"
#include "platform/win32/Pixels.h"

using namespace w32test;
namespace fs = std::filesystem;
using namespace Gdiplus::DllExports;

namespace {

void WriteAll(const fs::path& p, const std::vector<char>& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

// A 1x1 GIF whose only pixel is palette entry 0, red.
const unsigned char kRedGif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
                                 0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};

class ImageClass : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&s_token, &input, nullptr), Gdiplus::Ok);
    }
    void SetUp() override {
        static std::atomic<int> s_n{0};
        dir = fs::temp_directory_path() /
              ("olvane_image_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(s_n++));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A picture of w x h 0xAARRGGBB pixels saved by GDI+ in the format of that MIME type.
    fs::path Save(const wchar_t* mime, const char* name, int w, int h, const std::vector<uint32_t>& argb,
                  bool alpha) {
        CLSID clsid{};
        EXPECT_TRUE(w32::gdiplus_encoder(mime, clsid));
        std::vector<uint32_t> pixels = argb;
        Gdiplus::GpBitmap* bitmap = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(w, h, w * 4, alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB,
                                            reinterpret_cast<BYTE*>(pixels.data()), &bitmap),
                  Gdiplus::Ok);
        const fs::path p = dir / name;
        EXPECT_EQ(GdipSaveImageToFile(bitmap, p.wstring().c_str(), &clsid, nullptr), Gdiplus::Ok);
        GdipDisposeImage(bitmap);
        return p;
    }
    // The 4x2 picture, scaled up by blocks: red, green, blue, white over grey, black, grey,
    // half-transparent red.
    fs::path SaveFixture(const wchar_t* mime, const char* name, bool alpha, int scale = 1) {
        const uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                     0xFF808080, 0xFF000000, 0xFF808080, 0x80FF0000};
        const int w = 4 * scale, h = 2 * scale;
        std::vector<uint32_t> px(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = colours[(y / scale) * 4 + x / scale];
        return Save(mime, name, w, h, px, alpha);
    }

    static ULONG_PTR s_token;
    fs::path dir;
};
ULONG_PTR ImageClass::s_token = 0;

TEST_F(ImageClass, EachFormatLoadsAndDrawsAtItsOwnSize) {
    const struct {
        const wchar_t* mime;
        const char* name;
        int scale;  // the lossy format gets uniform blocks
        int tolerance;
    } cases[] = {{L"image/png", "f.png", 1, 0},
                 {L"image/bmp", "f.bmp", 1, 0},
                 {L"image/tiff", "f.tiff", 1, 0},
                 {L"image/jpeg", "f.jpg", 16, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = SaveFixture(c.mime, c.name, false, c.scale);
        CImage image;
        ASSERT_EQ(image.Load(p.string().c_str()), S_OK);
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), 4 * c.scale);
        EXPECT_EQ(image.GetHeight(), 2 * c.scale);
        EXPECT_EQ(image.GetBPP(), 24);
        host::Surface s(40 * c.scale, 20 * c.scale, kBackground);
        const int x0 = 3 * c.scale, y0 = 5 * c.scale, mid = c.scale / 2;
        ASSERT_TRUE(image.Draw(s.dc(), x0, y0));
        auto pixel = [&](int col, int row, uint32_t want) {
            const uint32_t got = s.At(x0 + col * c.scale + mid, y0 + row * c.scale + mid);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.tolerance)
                    << "pixel " << col << "," << row;
        };
        pixel(0, 0, 0xFF0000);
        pixel(1, 0, 0x00FF00);
        pixel(2, 0, 0x0000FF);
        pixel(3, 0, 0xFFFFFF);
        pixel(1, 1, 0x000000);
        const Box b = Changed(s);
        EXPECT_EQ(b.left, x0);
        EXPECT_EQ(b.top, y0);
        EXPECT_EQ(b.right, x0 + 4 * c.scale - 1);
        EXPECT_EQ(b.bottom, y0 + 2 * c.scale - 1);
    }
    const fs::path gif = dir / "f.gif";
    WriteAll(gif, std::vector<char>(std::begin(kRedGif), std::end(kRedGif)));
    CImage image;
    ASSERT_EQ(image.Load(gif.string().c_str()), S_OK);
    host::Surface s(4, 4, kBackground);
    EXPECT_TRUE(image.Draw(s.dc(), 2, 1));
    EXPECT_EQ(s.At(2, 1), 0xFF0000u);
    EXPECT_EQ(Changed(s).right, 2);
}

// Pictures with alpha go through AlphaBlend with their colours as loaded, not premultiplied;
// pictures without it are copied.
TEST_F(ImageClass, AlphaPicturesBlendAsLoadedAndOthersAreCopied) {
    CImage rgba, rgb;
    ASSERT_EQ(rgba.Load(SaveFixture(L"image/png", "a.png", true).string().c_str()), S_OK);
    EXPECT_EQ(rgba.GetBPP(), 32);
    host::Surface s(8, 4, 0x000000FF);
    rgba.Draw(s.dc(), 0, 0);
    // Straight red at alpha 128 over blue: red saturates, blue keeps 127/255 of itself.
    EXPECT_EQ(s.At(3, 1), 0xFF007Fu);
    EXPECT_EQ(s.At(0, 0), 0xFF0000u) << "opaque pixels replace";

    ASSERT_EQ(rgb.Load(SaveFixture(L"image/png", "b.png", false).string().c_str()), S_OK);
    EXPECT_EQ(rgb.GetBPP(), 24);
    host::Surface t(8, 4, 0x000000FF);
    rgb.Draw(t.dc(), 0, 0);
    EXPECT_EQ(t.At(2, 1), 0x808080u);
    EXPECT_EQ(t.At(3, 1), 0xFF0000u) << "without alpha the half-transparent red is plain red";
}

TEST_F(ImageClass, BrokenMissingUnknownAndOversizedFilesFailCleanly) {
    std::vector<fs::path> broken;
    WriteAll(dir / "empty.png", {});
    broken.push_back(dir / "empty.png");
    WriteAll(dir / "text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    broken.push_back(dir / "text.png");
    broken.push_back(dir / "missing.png");
    broken.push_back(dir);  // a folder
    // 20000 x 1 is beyond any icon: refused, as on Linux.
    broken.push_back(
        Save(L"image/png", "wide.png", 20000, 1, std::vector<uint32_t>(20000, 0xFF000000), false));
    for (const fs::path& p : broken) {
        SCOPED_TRACE(p.filename().string());
        CImage image;
        EXPECT_TRUE(FAILED(image.Load(p.string().c_str())));
        EXPECT_TRUE(image.IsNull());
        EXPECT_EQ(image.GetWidth(), 0);
        host::Surface s(4, 4);
        EXPECT_FALSE(image.Draw(s.dc(), 0, 0));
    }
    CImage image;
    EXPECT_EQ(image.Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(image.Load(""), E_INVALIDARG);
}

// Pictures and refused files are kept by the file's version, as on Linux: whatever changes shows
// on the next load, a removed file fails, and a picture loaded before keeps its pixels. The
// fixtures are dated an hour back, as installed icons are, so that they are kept.
TEST_F(ImageClass, KeptPicturesAndRefusalsFollowTheFileOnEveryLoad) {
    const auto past = [] { return fs::file_time_type::clock::now() - std::chrono::hours(1); };
    const auto solid = [&](const fs::path& p, uint32_t argb) {
        const fs::path made = Save(L"image/bmp", "made.bmp", 2, 1, {argb, argb}, false);
        fs::rename(made, p);
        fs::last_write_time(p, past());
    };
    const auto bytes = [&](const fs::path& p, const hostile::Bytes& b) {
        WriteAll(p, std::vector<char>(b.begin(), b.end()));
        fs::last_write_time(p, past());
    };
    const fs::path p = dir / "icon.bmp";
    solid(p, 0xFFFF0000);
    CImage before, again;
    ASSERT_EQ(before.Load(p.string().c_str()), S_OK);
    ASSERT_EQ(again.Load(p.string().c_str()), S_OK);
    const struct {
        const char* what;
        std::function<void()> change;
        bool loads;
        uint32_t pixel;
    } steps[] = {
        {"replaced by another picture", [&] { solid(p, 0xFF0000FF); }, true, 0x0000FF},
        {"a GIF of 8192 x 8192 in 35 bytes", [&] { bytes(p, hostile::HugeGif()); }, false, 0},
        {"the same refused file again", [] {}, false, 0},
        {"an RLE BMP of 8192 x 8192", [&] { bytes(p, hostile::HugeRleBmp()); }, false, 0},
        {"a picture again", [&] { solid(p, 0xFF00FF00); }, true, 0x00FF00},
        {"removed", [&] { fs::remove(p); }, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        CImage after;
        EXPECT_EQ(SUCCEEDED(after.Load(p.string().c_str())), step.loads);
        host::Surface s(2, 1, 0);
        if (step.loads) {
            ASSERT_TRUE(after.Draw(s.dc(), 0, 0));
            EXPECT_EQ(s.At(1, 0) & 0xFFFFFF, step.pixel);
        }
        ASSERT_TRUE(before.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(1, 0) & 0xFFFFFF, 0xFF0000u) << "a picture loaded before the change keeps its pixels";
    }
}

TEST_F(ImageClass, PathsAreReadInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 936u) << "the tests run with code page 936 (scripts/wine.sh)";
    const fs::path wide = dir / L"\u56FE\u6807.png";  // 图标.png
    std::error_code ec;
    fs::rename(SaveFixture(L"image/png", "c.png", false), wide, ec);
    // Wine names files on the host in its locale's character set, which may lack these.
    if (ec) GTEST_SKIP() << "the file system here takes no Chinese file name: " << ec.message();
    const std::string gbk = dir.string() + "\\\xCD\xBC\xB1\xEA.png";
    CImage image;
    EXPECT_EQ(image.Load(gbk.c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_TRUE(FAILED(image.Load((dir.string() + "\\\xCD").c_str()))) << "a cut GBK character";
}

}  // namespace
