// The image element: the path table, the clamp into the window, the frame that stops at a
// picture that cannot be loaded, and placements without a path.
#include <gtest/gtest.h>

#include <thread>

#include "overlay/CImageOverlay.h"
#include "overlay/PassDC.h"
#include "support/NamedRows.h"

namespace {

using VKM::ImageInfo;

// Fills a table of picture paths and a list of placements, draws a frame and reads single pixels
// back to see which icon landed where. Place builds one placement, whose nX and nY are the icon's
// centre. The fixture writes six icon files whose colours identify them, so a pixel's colour names
// the path that was used. The element draws without being enabled first, and paths and placements
// may be set in either order before a Draw.
ImageInfo Place(int nX, int nY, int nType = 0, bool bAlt = false, int nOrder = 0, bool bShow = true) {
    ImageInfo i;
    i.nX = nX;
    i.nY = nY;
    i.nImageType = nType;
    i.bAltImage = bAlt;
    i.nOrder = nOrder;
    i.bShow = bShow;
    return i;
}

// Six 30 x 30 icons, each of its own colour, as BMP and PNG files.
class ImageOverlay : public ::testing::Test {
protected:
    // Pixel values as At returns them. None is 0, the value of an undrawn pixel, so 0 in a check
    // means that no icon covers that place.
    static constexpr uint32_t kColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

    // Even icons become BMP and odd ones PNG, so tests using the whole table load both formats.
    // The checks are EXPECT because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    ImageOverlay() {
        for (int i = 0; i < 6; ++i) {
            const std::string strPath = dir.File("icon" + std::to_string(i) + (i % 2 ? ".png" : ".bmp"));
            if (i % 2) {
                host::Surface icon(30, 30, kColours[i]);
                EXPECT_TRUE(HostWriteBitmapPng(icon.bitmap(), strPath.c_str()));
            } else {
                EXPECT_TRUE(rec::WriteSolidBmp(strPath, 30, 30, kColours[i]));
            }
            vecPaths.push_back(strPath);
        }
        element.SetSize(704, 576);
    }

    // Each frame starts from a cleared canvas, so a check cannot pass on what an earlier frame
    // left behind.
    void Draw() {
        canvas.Clear();
        element.Draw(canvas.dc());
    }
    uint32_t At(int x, int y) const { return canvas.surface().At(x, y); }

    // Declared first and so destroyed last: the directory outlives the element that loads from it.
    rec::TempDir dir{"icons"};
    std::vector<std::string> vecPaths;
    rec::PassDC canvas{704, 576};
    VKM::CImageOverlay element;
};

struct PlacementRow {
    const char* what;
    int nX, nY, nLeft, nTop;
};

class ImagePlacement : public ImageOverlay, public ::testing::WithParamInterface<PlacementRow> {};

TEST_P(ImagePlacement, IconsAreKeptFifteenPixelsInsideTheWindow) {
    const PlacementRow& c = GetParam();
    element.SetImagePaths(vecPaths);
    element.SetImages({Place(c.nX, c.nY)});
    Draw();
    EXPECT_EQ(At(c.nLeft, c.nTop), kColours[0]);
    EXPECT_EQ(At(c.nLeft + 29, c.nTop + 29), kColours[0]);
    // An icon covers nLeft to nLeft + 29, so these two points lie just outside opposite corners.
    // For icons in a window corner they are off the canvas, such as (-1, -1), and At has to accept
    // that.
    EXPECT_NE(At(c.nLeft + 30, c.nTop + 30), kColours[0]);
    EXPECT_NE(At(c.nLeft - 1, c.nTop - 1), kColours[0]);
}

// The centre is held between 15 and the window size less 15, then the icon starts 15 before it.
// For x 700 that is 704 - 15 = 689, so left is 674; for y 570 it is 576 - 15 = 561, so top is 546.
// The row at (15, 561) sits exactly on both limits and does not move.
INSTANTIATE_TEST_SUITE_P(Placements, ImagePlacement,
                         ::testing::ValuesIn(std::vector<PlacementRow>{
                             {.what = "top left corner", .nX = 5, .nY = 5, .nLeft = 0, .nTop = 0},
                             {.what = "bottom right corner", .nX = 700, .nY = 570, .nLeft = 674, .nTop = 546},
                             {.what = "inside", .nX = 100, .nY = 200, .nLeft = 85, .nTop = 185},
                             {.what = "at the left edge", .nX = 15, .nY = 561, .nLeft = 0, .nTop = 546},
                             {.what = "far outside", .nX = -50, .nY = 9999, .nLeft = 0, .nTop = 546},
                         }),
                         RowName<PlacementRow>);

struct PathRow {
    const char* what;
    int nType;
    bool bAlt;
    int nPath;
};

class ImagePaths : public ImageOverlay, public ::testing::WithParamInterface<PathRow> {};

TEST_P(ImagePaths, AreChosenByTypeAndSet) {
    const PathRow& c = GetParam();
    element.SetImagePaths(vecPaths);
    element.SetImages({Place(100, 100, c.nType, c.bAlt)});
    Draw();
    EXPECT_EQ(At(100, 100), kColours[c.nPath]);
}

// Types 0 to 2 index the table directly, plus 3 for the second set. Other types use entry 3
// whichever set is asked for: adding 3 blindly would give 10 for type 7 and 2 for type -1.
INSTANTIATE_TEST_SUITE_P(Types, ImagePaths,
                         ::testing::ValuesIn(std::vector<PathRow>{
                             {"type 0", 0, false, 0},
                             {"type 1", 1, false, 1},
                             {"type 2", 2, false, 2},
                             {"type 0, second set", 0, true, 3},
                             {"type 1, second set", 1, true, 4},
                             {"type 2, second set", 2, true, 5},
                             {"type 7", 7, false, 3},
                             {"type 7, second set", 7, true, 3},
                             {"type -1, second set", -1, true, 3},
                             {"type 3", 3, false, 3},
                         }),
                         RowName<PathRow>);

TEST_F(ImageOverlay, LaterPlacementsLieOnTopAndHiddenOnesArePassedOver) {
    element.SetImagePaths(vecPaths);
    // Given out of order on purpose: nOrder, not the place in the list, decides what lies on top.
    // The icons span x 105 to 134, 85 to 114 and 95 to 124, so x 88 meets only order 1, x 100
    // meets orders 1 and 3, and x 110 meets all three.
    element.SetImages({Place(120, 100, 2, false, 5), Place(100, 100, 0, false, 1),
                       Place(110, 100, 1, false, 3), Place(300, 300, 0, false, 0, false)});
    Draw();
    EXPECT_EQ(At(88, 100), kColours[0]);
    EXPECT_EQ(At(100, 100), kColours[1]);  // order 3 over order 1
    EXPECT_EQ(At(110, 100), kColours[2]);  // order 5 over both
    EXPECT_EQ(At(300, 300), 0u);
}

TEST_F(ImageOverlay, PictureThatCannotBeLoadedEndsTheFrameThere) {
    std::vector<std::string> vecBroken = vecPaths;
    vecBroken[1] = dir.File("missing.png");
    element.SetImagePaths(vecBroken);
    element.SetImages(
        {Place(100, 100, 0, false, 1), Place(200, 100, 1, false, 2), Place(300, 100, 2, false, 3)});
    // The second frame shows that the failure repeats in the same way and that the icon before it
    // is still drawn.
    for (int nFrame = 0; nFrame < 2; ++nFrame) {
        SCOPED_TRACE(nFrame);
        Draw();
        EXPECT_EQ(At(100, 100), kColours[0]);
        EXPECT_EQ(At(200, 100), 0u);
        EXPECT_EQ(At(300, 100), 0u);
    }
    // Nothing is cached: a file that appears on disk shows on the next frame.
    ASSERT_TRUE(rec::WriteSolidBmp(vecBroken[1], 30, 30, 0x123456));
    Draw();
    // The file holds a BMP under a .png name, so it shows only if its content decides the format.
    // Its colour is in no other icon.
    EXPECT_EQ(At(200, 100), 0x123456u);
    // With the gap filled, the frame runs on to the placement behind it.
    EXPECT_EQ(At(300, 100), kColours[2]);
}

TEST_F(ImageOverlay, FileThatIsNoPictureEndsTheFrameToo) {
    const std::string strJunk = dir.File("junk.png");
    FILE* f = fopen(strJunk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a picture", f);
    // Closing writes out the buffered text, so the element finds a file with content that fails to
    // decode rather than an empty one.
    fclose(f);
    element.SetImagePaths({strJunk, vecPaths[1]});
    element.SetImages({Place(100, 100, 0, false, 1), Place(200, 100, 1, false, 2)});
    Draw();
    EXPECT_EQ(At(200, 100), 0u);
}

// With three paths, type 0 of the second set and type 7 both point to entry 3, past the end of the
// table. Unlike a picture that fails to load, such a placement is skipped and the later ones are
// still drawn.
TEST_F(ImageOverlay, PlacementWithoutAPathIsPassedOver) {
    element.SetImagePaths({vecPaths[0], vecPaths[1], vecPaths[2]});
    element.SetImages(
        {Place(100, 100, 0, true, 1), Place(200, 100, 7, false, 2), Place(300, 100, 1, false, 3)});
    Draw();
    EXPECT_EQ(At(100, 100), 0u);
    EXPECT_EQ(At(200, 100), 0u);
    EXPECT_EQ(At(300, 100), kColours[1]);
    // The lock is free again: a replacement on another thread goes through.
    std::thread([&] { element.SetImages({}); }).join();
}

TEST_F(ImageOverlay, NothingIsDrawnWithoutPathsOrWhenSwitchedOff) {
    element.SetImages({Place(100, 100)});
    Draw();
    EXPECT_TRUE(canvas.Log().empty());
    EXPECT_EQ(At(100, 100), 0u);

    // The placement set before there were paths is kept, and appears at the end once paths are
    // present and the switch is on.
    element.SetImagePaths(vecPaths);
    EXPECT_EQ(element.Enable(false), 1);
    Draw();
    EXPECT_EQ(At(100, 100), 0u);
    EXPECT_EQ(element.Enable(true), 1);
    Draw();
    EXPECT_EQ(At(100, 100), kColours[0]);
}

TEST_F(ImageOverlay, SecondPathListReplacesTheFirstAndKeepsThePlacements) {
    element.SetImagePaths(vecPaths);
    element.SetImages({Place(100, 100)});
    // Type 0 reads entry 0, which is now icon 4; had the new list been appended, icon 0 would
    // still show.
    element.SetImagePaths({vecPaths[4]});
    Draw();
    EXPECT_EQ(At(100, 100), kColours[4]);
}

// Here the limits cross: the centre should be at least 15 but at most 5, and the upper limit is
// applied last.
TEST_F(ImageOverlay, NarrowWindowLetsTheFarEdgeWin) {
    element.SetSize(20, 20);
    element.SetImagePaths(vecPaths);
    element.SetImages({Place(10, 10)});
    Draw();
    // Centre 20 - 15 = 5, so the icon starts at -10 and covers the whole of the narrow window.
    EXPECT_EQ(At(0, 0), kColours[0]);
    // The icon's last pixel is at -10 + 29 = 19, which is also the window's last.
    EXPECT_EQ(At(19, 19), kColours[0]);
}

}  // namespace
