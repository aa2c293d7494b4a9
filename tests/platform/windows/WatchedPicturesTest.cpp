// Kept pictures on Windows, followed by the system's change notices: the folders watched while a
// picture is kept and let go with the last one, notices taken in the order they came, and the
// identity check on every load where no watch can be set up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "../../../platform/win32/src/image_cache.h"
#include "platform/image/PictureFiles.h"
#include "platform/win32/Pixels.h"
#include "support/NamedRows.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

class WatchedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> s_n{0};
        HostReleaseKeptPictures();
        dir = picture::TempFolder() /
              ("olvane_watch_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(s_n++));
        fs::create_directories(dir / "icons");
    }
    void TearDown() override {
        HostReleaseKeptPictures();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A kept picture of one colour at dir/NAME (NAME with '/' between folders).
    fs::path Installed(const std::string& name, uint32_t argb) {
        const fs::path p = (dir / name).make_preferred();
        picture::PutByRename(p, argb);
        fs::last_write_time(p, picture::Past());
        return p;
    }

    fs::path dir;
};

// The colour a load of `p` draws, or 0 when it fails.
uint32_t Drawn(const fs::path& p) {
    CImage image;
    if (FAILED(image.Load(p.string().c_str()))) return 0;
    host::Surface s(2, 1, 0);
    return image.Draw(s.dc(), 0, 0) ? s.At(1, 0) | 0xFF000000u : 0;
}

// Each folder on the path is watched once, whatever number of pictures lie under it, and its
// watch goes with the last picture kept there; emptying the cache lets every watch go.
TEST_F(WatchedPictures, FoldersAreWatchedWhileTheirPicturesAreKept) {
    ASSERT_EQ(w32::watched_folders(), 0u);
    const fs::path a = Installed("icons/a.bmp", kRed), b = Installed("icons/b.bmp", kRed);
    const fs::path top = Installed("top.bmp", kRed);
    ASSERT_EQ(Drawn(a), kRed);
    const size_t path_folders = w32::watched_folders();
    // The drive's root, every folder down to dir, and icons.
    EXPECT_GE(path_folders, 3u);
    ASSERT_EQ(Drawn(b), kRed);
    ASSERT_EQ(Drawn(top), kRed);
    EXPECT_EQ(w32::watched_folders(), path_folders) << "a picture beside another, or above, opens nothing";

    fs::remove(a);
    picture::AfterAChange();
    EXPECT_EQ(Drawn(a), 0u);
    EXPECT_EQ(w32::watched_folders(), path_folders) << "b is still kept in icons";
    fs::remove(b);
    picture::AfterAChange();
    EXPECT_EQ(Drawn(b), 0u);
    EXPECT_EQ(w32::watched_folders(), path_folders - 1) << "the last picture in icons has gone";
    // The folder is no longer held: it can go, and the pictures above stay kept and followed.
    std::error_code ec;
    EXPECT_TRUE(fs::remove(dir / "icons", ec)) << ec.message();
    fs::rename(top, dir / "moved.bmp");
    Installed("top.bmp", kBlue);
    picture::AfterAChange();
    EXPECT_EQ(Drawn(top), kBlue);

    HostReleaseKeptPictures();
    EXPECT_EQ(w32::watched_folders(), 0u);
    EXPECT_EQ(Drawn(top), kBlue) << "loads after the cache is emptied keep and watch again";
    EXPECT_EQ(w32::watched_folders(), path_folders - 1);
}

// A notice is taken before any later one: once a change made after another shows, so does the
// first, with no wait between. What a load trusts is never older than the last notice in.
TEST_F(WatchedPictures, NoticesAreTakenInTheOrderTheyCame) {
    const fs::path first = Installed("icons/first.bmp", kRed), later = Installed("icons/later.bmp", kRed);
    const fs::path elsewhere = Installed("other.bmp", kRed);
    ASSERT_EQ(Drawn(first), kRed);
    ASSERT_EQ(Drawn(later), kRed);
    ASSERT_EQ(Drawn(elsewhere), kRed);
    for (const uint32_t colour : {kBlue, kRed, kBlue}) {
        SCOPED_TRACE(colour);
        Installed("icons/first.bmp", colour);
        Installed("other.bmp", colour);
        Installed("icons/later.bmp", colour);
        // The notice of the last change comes within moments; a second is far more than it needs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (Drawn(later) != colour && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(Drawn(later), colour) << "no notice came for a change";
        EXPECT_EQ(Drawn(first), colour) << "in the same folder, before it";
        EXPECT_EQ(Drawn(elsewhere), colour) << "in another folder, before it";
    }
}

// Where no watch can be set up the picture is still kept, and every load checks the file: a
// change shows on the very next load, with no moment waited.
struct UnwatchedRow {
    const char* what;
    std::string (*path)(const fs::path& file);
};

const UnwatchedRow kUnwatched[] = {
    {"relative to the working folder", [](const fs::path& f) { return f.filename().string(); }},
    {"with forward slashes", [](const fs::path& f) { return f.generic_string(); }},
    {"through a dot folder",
     [](const fs::path& f) { return (f.parent_path() / "." / f.filename()).string(); }},
};

class Unwatched : public WatchedPictures, public ::testing::WithParamInterface<UnwatchedRow> {};

TEST_P(Unwatched, IsCheckedOnEveryLoad) {
    const fs::path p = Installed("icons/icon.bmp", kRed);
    const fs::path before = fs::current_path();
    fs::current_path(p.parent_path());
    const fs::path as_given = GetParam().path(p);
    EXPECT_EQ(Drawn(as_given), kRed);
    EXPECT_EQ(Drawn(as_given), kRed);
    EXPECT_EQ(w32::watched_folders(), 0u);
    Installed("icons/icon.bmp", kBlue);
    EXPECT_EQ(Drawn(as_given), kBlue);
    fs::remove(p);
    EXPECT_EQ(Drawn(as_given), 0u);
    fs::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(Paths, Unwatched, ::testing::ValuesIn(kUnwatched), RowName<UnwatchedRow>);

}  // namespace
