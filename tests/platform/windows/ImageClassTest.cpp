// The image class on Windows (GDI+ decoding, the real GDI drawing): what belongs to this decoder,
// files made by GDI+'s own encoders. The properties both platforms' classes share are in
// tests/platform/image/ImagePropertiesTest.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

// GDI+'s headers need the COM declarations first.
#include <objidl.h>

#include "win32/win32.h"
// (kept apart, so that include sorting leaves the order)
#include <gdiplus.h>

#include "../../../platform/win32/src/gdiplus_session.h"
#include "platform/image/DrawnFixture.h"
#include "platform/image/PictureFiles.h"
#include "support/NamedRows.h"

using namespace w32test;
namespace fs = std::filesystem;
using namespace Gdiplus::DllExports;

namespace {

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

    // The fixture, scaled up by blocks, saved by GDI+ in the format of that MIME type.
    fs::path SaveFixture(const wchar_t* mime, const char* name, int scale) {
        CLSID clsid{};
        EXPECT_TRUE(w32::gdiplus_encoder(mime, clsid));
        picture::Pixels p = picture::Fixture(scale);
        Gdiplus::GpBitmap* bitmap = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(p.width, p.height, p.width * 4, PixelFormat32bppRGB,
                                            reinterpret_cast<BYTE*>(p.argb.data()), &bitmap),
                  Gdiplus::Ok);
        const fs::path path = dir / name;
        EXPECT_EQ(GdipSaveImageToFile(bitmap, path.wstring().c_str(), &clsid, nullptr), Gdiplus::Ok);
        GdipDisposeImage(bitmap);
        return path;
    }

    static ULONG_PTR s_token;
    fs::path dir;
};
ULONG_PTR ImageClass::s_token = 0;

// Files made by GDI+'s own encoders take paths through the decoder that the shared suite's
// files, written byte by byte, do not: deflated PNG, a transformed and subsampled JPEG.
struct EncoderRow {
    const char* what;
    const wchar_t* mime;
    const char* name;
    int scale;  // the lossy format gets uniform blocks
    int tolerance;
};

const EncoderRow kEncoders[] = {{"png", L"image/png", "f.png", 1, 0},
                                {"bmp", L"image/bmp", "f.bmp", 1, 0},
                                {"tiff", L"image/tiff", "f.tiff", 1, 0},
                                {"jpeg", L"image/jpeg", "f.jpg", 16, 32}};

class SavedByGdiplus : public ImageClass, public ::testing::WithParamInterface<EncoderRow> {};

TEST_P(SavedByGdiplus, LoadsAndDrawsAtItsOwnSize) {
    const EncoderRow& c = GetParam();
    CImage image;
    ASSERT_EQ(image.Load(SaveFixture(c.mime, c.name, c.scale).string().c_str()), S_OK);
    EXPECT_EQ(image.GetBPP(), 24);
    ExpectFixtureDrawnAtItsOwnSize(image, c.scale, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Encoders, SavedByGdiplus, ::testing::ValuesIn(kEncoders), RowName<EncoderRow>);

}  // namespace
