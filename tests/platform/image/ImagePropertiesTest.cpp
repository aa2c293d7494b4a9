// What the image class promises on every platform, held against the same files (written here
// byte by byte) by the Linux program over gdk-pixbuf and the Windows one over GDI+: loading from
// a path, drawing at a point, releasing, the limits and clean refusals, and the rules for kept
// pictures. What belongs to one decoder stays in that platform's own test file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "HostileIcons.h"
#include "platform/image/DrawnFixture.h"
#include "platform/image/PictureFiles.h"
#include "platform/win32/Pixels.h"
#include "support/NamedRows.h"

using namespace w32test;
namespace fs = std::filesystem;

namespace {

using picture::AfterAChange;
using picture::Past;

HRESULT Load(CImage& image, const fs::path& p) {
    return image.Load(p.string().c_str());
}

class ImageProperties : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> s_n{0};
#ifdef _WIN32
        const unsigned long pid = GetCurrentProcessId();
#else
        const long pid = ::getpid();
#endif
        dir =
            fs::temp_directory_path() / ("olvane_image_" + std::to_string(pid) + "_" + std::to_string(s_n++));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path Put(const std::string& name, const picture::Bytes& bytes) {
        const fs::path p = dir / name;
        picture::Write(p, bytes);
        return p;
    }

    fs::path dir;
};

enum class Format { Png, Bmp, Tiff, Jpeg, Ico, Gif };

picture::Bytes Encode(Format f, const picture::Pixels& p) {
    switch (f) {
        case Format::Png:
            return picture::Png(p, false);
        case Format::Bmp:
            return picture::Bmp(p);
        case Format::Tiff:
            return picture::Tiff(p);
        case Format::Jpeg:
            return picture::Jpeg(p);
        case Format::Ico:
            return picture::Ico(p);
        case Format::Gif:
            return picture::Gif(p);
    }
    return {};
}

struct FormatRow {
    const char* what;
    Format format;
    int scale;  // the lossy format gets uniform blocks
    int tolerance;
    int bpp;
};

// gdk-pixbuf's TIFF and GIF loaders give every picture an alpha channel, which the class
// reports; GDI+ gives them one only where the file has it.
#ifdef _WIN32
constexpr int kTiffGifBpp = 24;
#else
constexpr int kTiffGifBpp = 32;
#endif

const FormatRow kFormats[] = {
    {"png", Format::Png, 1, 0, 24},
    {"bmp", Format::Bmp, 1, 0, 24},
    {"tiff", Format::Tiff, 1, 0, kTiffGifBpp},
    {"jpeg", Format::Jpeg, 16, 32, 24},
    {"ico", Format::Ico, 1, 0, 32},
    {"gif", Format::Gif, 1, 0, kTiffGifBpp},
};

class EachFormat : public ImageProperties, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(EachFormat, LoadsAndDrawsAtItsOwnSize) {
    const FormatRow& c = GetParam();
    const fs::path p = Put(std::string("fixture.") + c.what, Encode(c.format, picture::Fixture(c.scale)));
    CImage image;
    ASSERT_EQ(Load(image, p), S_OK);
    EXPECT_EQ(image.GetBPP(), c.bpp);
    ExpectFixtureDrawnAtItsOwnSize(image, c.scale, c.tolerance);
}

// The decoder is chosen from the file's first bytes, whatever the name says.
TEST_P(EachFormat, IsKnownByItsFirstBytesWhateverItsName) {
    const char* name = GetParam().format == Format::Gif ? "picture.png" : "picture.gif";
    const fs::path p = Put(name, Encode(GetParam().format, picture::Fixture(16)));
    CImage image;
    EXPECT_EQ(Load(image, p), S_OK);
    EXPECT_EQ(image.GetWidth(), 64);
    picture::Bytes bytes = picture::Read(p);
    for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    picture::Write(p, bytes);
    EXPECT_TRUE(FAILED(Load(image, p))) << "the right start, then noise";
}

TEST_P(EachFormat, CutInHalfIsRefused) {
    const picture::Bytes whole = Encode(GetParam().format, picture::Noise(64, 64));
    CImage image;
    EXPECT_EQ(Load(image, Put("whole", whole)), S_OK);
    const fs::path cut = Put("cut", picture::Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    EXPECT_TRUE(FAILED(Load(image, cut)));
    ExpectEmpty(image);
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::ValuesIn(kFormats), RowName<FormatRow>);

TEST_F(ImageProperties, AGifLoadsAndDrawsItsPixel) {
    CImage gif;
    ASSERT_EQ(Load(gif, Put("fixture.gif", picture::RedGif())), S_OK);
    EXPECT_EQ(gif.GetWidth(), 1);
    host::Surface s(4, 4, kBackground);
    EXPECT_TRUE(gif.Draw(s.dc(), 2, 1));
    EXPECT_EQ(s.At(2, 1), 0xFF0000u);
    EXPECT_EQ(Changed(s).right, 2);
}

// Pictures with alpha go through AlphaBlend with their colours as loaded, not premultiplied;
// pictures without it are copied.
TEST_F(ImageProperties, AlphaPicturesBlendAsLoadedAndOthersAreCopied) {
    CImage rgba, rgb;
    ASSERT_EQ(Load(rgba, Put("a.png", picture::Png(picture::Fixture(), true))), S_OK);
    EXPECT_EQ(rgba.GetBPP(), 32);
    host::Surface s(8, 4, 0x000000FF);
    rgba.Draw(s.dc(), 0, 0);
    // Straight red at alpha 128 over blue: red saturates, blue keeps 127/255 of itself.
    EXPECT_EQ(s.At(3, 1), 0xFF007Fu);
    EXPECT_EQ(s.At(0, 0), 0xFF0000u) << "opaque pixels replace";

    ASSERT_EQ(Load(rgb, Put("b.png", picture::Png(picture::Fixture(), false))), S_OK);
    EXPECT_EQ(rgb.GetBPP(), 24);
    host::Surface t(8, 4, 0x000000FF);
    rgb.Draw(t.dc(), 0, 0);
    EXPECT_EQ(t.At(2, 1), 0x808080u);
    EXPECT_EQ(t.At(3, 1), 0xFF0000u) << "without alpha the half-transparent red is plain red";
    EXPECT_EQ(t.bits()[0] >> 24, 0u) << "copied pixels carry no alpha";
}

// Files the class refuses: each leaves the image empty and nothing to draw.
struct RefusedRow {
    const char* what;
    fs::path (*make)(const fs::path& dir);
    HRESULT result;  // S_OK where any failure will do
};

fs::path Refusal(const fs::path& dir, const picture::Bytes& bytes) {
    const fs::path p = dir / "refused.png";
    picture::Write(p, bytes);
    return p;
}

const RefusedRow kRefused[] = {
    {"gif cut short",
     [](const fs::path& d) {
         const picture::Bytes gif = picture::RedGif();
         return Refusal(d, picture::Bytes(gif.begin(), gif.end() - 8));
     },
     S_OK},
    {"empty file", [](const fs::path& d) { return Refusal(d, {}); }, S_OK},
    {"text",
     [](const fs::path& d) {
         return Refusal(d, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
     },
     S_OK},
    {"missing file", [](const fs::path& d) { return d / "missing.png"; },
     HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {"a folder", [](const fs::path& d) { return d; }, S_OK},
    // Beyond any icon: refused from the header.
    {"png of 20000 x 1",
     [](const fs::path& d) { return Refusal(d, picture::Png(picture::Solid(20000, 1, 0xFF000000), false)); },
     S_OK},
    {"jpeg of 4097 x 1",
     [](const fs::path& d) { return Refusal(d, picture::Jpeg(picture::Solid(4097, 1, 0xFF000000))); }, S_OK},
    {"gif of 8192 x 8192 in 35 bytes", [](const fs::path& d) { return Refusal(d, hostile::HugeGif()); },
     S_OK},
    {"rle bmp of 8192 x 8192", [](const fs::path& d) { return Refusal(d, hostile::HugeRleBmp()); }, S_OK},
    // Icon entries that had a decoder reserve gigabytes before reading them.
    {"ico entry past the end of the file",
     [](const fs::path& d) { return Refusal(d, hostile::IcoEntryPastTheEnd()); }, S_OK},
    {"ico entry with a billion colours",
     [](const fs::path& d) { return Refusal(d, hostile::IcoEntryWithABillionColours()); }, S_OK},
};

class Refused : public ImageProperties, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(Refused, LeavesTheImageEmpty) {
    const fs::path p = GetParam().make(dir);
    CImage image;
    const HRESULT hr = Load(image, p);
    EXPECT_TRUE(FAILED(hr));
    if (GetParam().result != S_OK) {
        EXPECT_EQ(hr, GetParam().result);
    }
    ExpectEmpty(image);
}

INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(kRefused), RowName<RefusedRow>);

TEST_F(ImageProperties, NoPathIsAnInvalidArgument) {
    CImage image;
    EXPECT_EQ(image.Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(image.Load(""), E_INVALIDARG);
}

TEST_F(ImageProperties, LoadingAgainReplacesAndDestroyEmpties) {
    CImage image;
    ASSERT_EQ(Load(image, Put("f.bmp", picture::Bmp(picture::Fixture(2)))), S_OK);
    EXPECT_EQ(image.GetWidth(), 8);
    const fs::path gif = Put("f.gif", picture::RedGif());
    ASSERT_EQ(Load(image, gif), S_OK);
    EXPECT_EQ(image.GetWidth(), 1);
    image.Destroy();
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetBPP(), 0);
    image.Destroy();
    EXPECT_FALSE(image.Draw(nullptr, 0, 0));
    ASSERT_EQ(Load(image, gif), S_OK);
    EXPECT_FALSE(image.Draw(nullptr, 0, 0)) << "no destination DC";
}

// Paths come in the ANSI code page, 936 here, whatever the file system names files in.
TEST_F(ImageProperties, PathsAreReadInCodePage936) {
#ifdef _WIN32
    ASSERT_EQ(GetACP(), 936u) << "the tests run with code page 936 (scripts/wine.sh)";
    const fs::path name = dir / L"\u56FE\u6807.png";  // 图标.png
    const std::string sep = "\\";
#else
    const fs::path name = dir / "\xE5\x9B\xBE\xE6\xA0\x87.png";  // 图标.png in UTF-8
    const std::string sep = "/";
#endif
    std::error_code ec;
    fs::rename(Put("c.png", picture::Png(picture::Fixture(), false)), name, ec);
    // Wine names files on the host in its locale's character set, which may lack these.
    if (ec) GTEST_SKIP() << "the file system here takes no Chinese file name: " << ec.message();
    CImage image;
    EXPECT_EQ(image.Load((dir.string() + sep + "\xCD\xBC\xB1\xEA.png").c_str()), S_OK);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_TRUE(FAILED(image.Load((dir.string() + sep + "\xCD").c_str()))) << "a cut GBK character";
}

const auto Solid = picture::PutByRename;

// Decoded pictures are kept between loads, but each load sees the file as it is: whatever
// changed shows at once, a missing or broken file fails, and a picture loaded before keeps its
// pixels.
struct ChangeRow {
    const char* what;
    void (*change)(const fs::path& p, const fs::path& dir);
    HRESULT result;
    uint32_t pixel;
};

const ChangeRow kChanges[] = {
    {"unchanged", [](const fs::path&, const fs::path&) {}, S_OK, 0xFF0000},
    {"rewritten in place, size and time kept",
     [](const fs::path& p, const fs::path& dir) {
         const fs::file_time_type t = fs::last_write_time(p);
         Solid(dir / "other.bmp", 0xFF00FF00);
         picture::Write(p, picture::Read(dir / "other.bmp"));
         fs::last_write_time(p, t);
     },
     S_OK, 0x00FF00},
    {"replaced by another file",
     [](const fs::path& p, const fs::path&) { Solid(p, 0xFF0000FF), fs::last_write_time(p, Past()); }, S_OK,
     0x0000FF},
    {"removed", [](const fs::path& p, const fs::path&) { fs::remove(p); },
     HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0},
    {"removed and made again",
     [](const fs::path& p, const fs::path&) {
         fs::remove(p);
         picture::Write(p, picture::Bmp(picture::Solid(2, 1, 0xFF0000FF)));
         fs::last_write_time(p, Past());
     },
     S_OK, 0x0000FF},
    {"cut short", [](const fs::path& p, const fs::path&) { fs::resize_file(p, 20); }, E_FAIL, 0},
    {"its folder replaced by another holding another picture",
     [](const fs::path& p, const fs::path& dir) {
         fs::rename(p.parent_path(), dir / "old");
         fs::create_directories(p.parent_path());
         Solid(p, 0xFF0000FF), fs::last_write_time(p, Past());
     },
     S_OK, 0x0000FF},
};

class KeptPicture : public ImageProperties, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(KeptPicture, FollowsTheFileOnTheNextLoad) {
    const ChangeRow& c = GetParam();
    const fs::path p = dir / "icons" / "icon.bmp";
    fs::create_directories(p.parent_path());
    Solid(p, 0xFFFF0000);
    fs::last_write_time(p, Past());
    CImage before, again, after;
    ASSERT_EQ(Load(before, p), S_OK);
    ASSERT_EQ(Load(again, p), S_OK);
    c.change(p, dir);
    AfterAChange();
    EXPECT_EQ(Load(after, p), c.result);
    host::Surface s(2, 1, 0);
    if (SUCCEEDED(c.result)) {
        ASSERT_TRUE(after.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(1, 0), c.pixel);
    } else {
        EXPECT_TRUE(after.IsNull());
    }
    ASSERT_TRUE(before.Draw(s.dc(), 0, 0));
    EXPECT_EQ(s.At(1, 0), 0xFF0000u) << "a picture loaded before the change keeps its pixels";
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptPicture, ::testing::ValuesIn(kChanges), RowName<ChangeRow>);

// One file through a life of changes: refusals are kept by the file's version as pictures are,
// so the same refused file is refused again, and a picture put in its place loads at once.
TEST_F(ImageProperties, KeptPicturesAndRefusalsFollowOneFileThroughItsChanges) {
    const fs::path p = dir / "icon.bmp";
    const auto solid = [&](uint32_t argb) { Solid(p, argb), fs::last_write_time(p, Past()); };
    const auto bytes = [&](const hostile::Bytes& b) {
        picture::Write(p, picture::Bytes(b.begin(), b.end()));
        fs::last_write_time(p, Past());
    };
    solid(0xFFFF0000);
    CImage before, again;
    ASSERT_EQ(Load(before, p), S_OK);
    ASSERT_EQ(Load(again, p), S_OK);
    const struct {
        const char* what;
        std::function<void()> change;
        bool loads;
        uint32_t pixel;
    } steps[] = {
        {"replaced by another picture", [&] { solid(0xFF0000FF); }, true, 0x0000FF},
        {"a GIF of 8192 x 8192 in 35 bytes", [&] { bytes(hostile::HugeGif()); }, false, 0},
        {"the same refused file again", [] {}, false, 0},
        {"an RLE BMP of 8192 x 8192", [&] { bytes(hostile::HugeRleBmp()); }, false, 0},
        {"a picture again", [&] { solid(0xFF00FF00); }, true, 0x00FF00},
        {"removed", [&] { fs::remove(p); }, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        AfterAChange();
        CImage after;
        EXPECT_EQ(SUCCEEDED(Load(after, p)), step.loads);
        host::Surface s(2, 1, 0);
        if (step.loads) {
            ASSERT_TRUE(after.Draw(s.dc(), 0, 0));
            EXPECT_EQ(s.At(1, 0), step.pixel);
        }
        ASSERT_TRUE(before.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(1, 0), 0xFF0000u) << "a picture loaded before the change keeps its pixels";
    }
}

// Far more pictures than are kept: each stays whole for the images that hold it.
TEST_F(ImageProperties, PicturesOutliveTheirPlaceInTheCache) {
    std::vector<CImage> images(100);
    const picture::Bytes png = picture::Png(picture::Fixture(), false);
    for (size_t i = 0; i < images.size(); ++i) {
        const fs::path p = Put("icon" + std::to_string(i) + ".png", png);
        fs::last_write_time(p, Past());
        ASSERT_EQ(Load(images[i], p), S_OK);
    }
    for (CImage& image : images) {
        host::Surface s(4, 2, 0);
        ASSERT_TRUE(image.Draw(s.dc(), 0, 0));
        EXPECT_EQ(s.At(0, 0), 0xFF0000u);
        EXPECT_EQ(s.At(3, 1), 0xFF0000u);
    }
}

}  // namespace
