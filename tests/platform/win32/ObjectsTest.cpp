// Handles, DC state, selection, deletion, windows and the creation-failure hook.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>
#include <vector>

#include "Pixels.h"
#include "support/NamedRows.h"

using namespace w32test;

namespace {

// Selecting one kind of object leaves the DC's other kinds alone, and the handle given back is
// what a caller later passes in to restore the DC. Both pens are out of the DC by the time they
// are deleted: b displaced a, and the original pen displaced b.
TEST(Objects, SelectObjectAnswersThePreviousObjectOfItsKind) {
    host::Surface s(10, 10);
    HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HPEN b = CreatePen(PS_SOLID, 2, RGB(4, 5, 6));
    const HGDIOBJ original = SelectObject(s.dc(), a);
    EXPECT_EQ(original, GetStockObject(BLACK_PEN)) << "a fresh DC holds the black pen";
    EXPECT_EQ(SelectObject(s.dc(), b), HGDIOBJ(a));
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), HGDIOBJ(b));
    // The brush goes in beside pen b rather than in its place, so the answer is the default white
    // brush and b is still there to be handed back below.
    EXPECT_EQ(SelectObject(s.dc(), GetStockObject(NULL_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(s.dc(), original), HGDIOBJ(b));
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
}

// As in the reference GDI: a selected pen, brush or font is deleted at once (its handle is
// stale) while the DC draws on with it until it is deselected.
TEST(Objects, DeletingASelectedObjectSucceedsAndTheDcDrawsOnWithIt) {
    host::Surface s(10, 10, kBackground);
    // The count is not tied to a DC or a thread, so the test compares with a starting figure
    // instead of expecting 0.
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old_pen = SelectObject(s.dc(), pen);
    HGDIOBJ old_brush = SelectObject(s.dc(), brush);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_FALSE(DeleteObject(pen)) << "already deleted";
    EXPECT_EQ(SelectObject(s.dc(), pen), nullptr) << "the stale handle cannot be selected again";
    // The right and bottom edges are exclusive, so the rectangle covers pixels 1 to 5 each way:
    // (1, 1) is on the outline and (3, 3) is inside it.
    EXPECT_TRUE(Rectangle(s.dc(), 1, 1, 6, 6));
    EXPECT_EQ(s.At(1, 1), Rgb(RGB(255, 0, 0))) << "drawn with the deleted pen";
    EXPECT_EQ(s.At(3, 3), Rgb(RGB(0, 0, 255))) << "filled with the deleted brush";
    // The DC still answers the old handle value although that handle is stale. This deselection is
    // also what finally frees the pen, so the live count must be read after it.
    EXPECT_EQ(SelectObject(s.dc(), old_pen), HGDIOBJ(pen)) << "deselecting answers its handle";
    SelectObject(s.dc(), old_brush);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens) << "gone once deselected";
}

// Each refusal has to leave the DC as it was. The black pen is checked after the stale selection,
// and the untouched background at the end shows that no refused call drew.
TEST(Objects, StaleNullAndWrongKindHandlesAreRefused) {
    host::Surface s(20, 20, kBackground);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "deleted twice";
    EXPECT_EQ(SelectObject(s.dc(), pen), nullptr) << "stale pen";
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), GetStockObject(BLACK_PEN)) << "DC state unchanged";
    EXPECT_EQ(GetObjectType(pen), 0u);

    // The answer for a refused selection is nullptr and not the object the DC holds, so a caller
    // can tell it from a previous object.
    EXPECT_EQ(SelectObject(s.dc(), nullptr), nullptr);
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(DC_PEN)), nullptr);
    EXPECT_EQ(SelectObject(s.dc(), reinterpret_cast<HGDIOBJ>(s.dc())), nullptr) << "a DC is not selectable";
    EXPECT_EQ(SelectObject(s.dc(), reinterpret_cast<HGDIOBJ>(uintptr_t(0x12345678))), nullptr) << "made up";

    // A pen handle where a DC is expected.
    HPEN live = CreatePen(PS_SOLID, 1, 0);
    // The pen is alive, so these calls can be refused only for the kind of the handle, not because
    // it is stale.
    HDC not_a_dc = reinterpret_cast<HDC>(live);
    EXPECT_FALSE(MoveToEx(not_a_dc, 1, 1, nullptr));
    EXPECT_FALSE(LineTo(not_a_dc, 5, 5));
    EXPECT_FALSE(Ellipse(not_a_dc, 0, 0, 5, 5));
    // Each function fails with a value that cannot be a real previous one. Background modes are 1
    // and 2, which leaves 0 free, while colour 0 is black and so the colour setters need
    // CLR_INVALID.
    EXPECT_EQ(SetBkMode(not_a_dc, TRANSPARENT), 0);
    EXPECT_EQ(SetTextColor(not_a_dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(SetDCPenColor(nullptr, 0), CLR_INVALID);
    EXPECT_FALSE(TextOutW(not_a_dc, 0, 0, u"x", 1));
    EXPECT_FALSE(DeleteDC(not_a_dc));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(s.dc()))) << "DeleteObject does not delete DCs";
    EXPECT_TRUE(DeleteObject(live));
    EXPECT_TRUE(Changed(s).empty());
}

// Deleting a stock object reports success but changes nothing: the same index still answers the
// same handle, and that handle still has a type. Code may therefore pass a stock handle to
// DeleteObject without checking where it came from.
TEST(Objects, StockObjectsExistAndSurviveDeletion) {
    for (int i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                  BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT, DC_BRUSH, DC_PEN}) {
        SCOPED_TRACE(i);
        HGDIOBJ h = GetStockObject(i);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_EQ(GetStockObject(i), h);
        EXPECT_NE(GetObjectType(h), 0u);
    }
    // Index 9 is the gap in the stock numbering just after NULL_PEN, which is 8, so a range check
    // alone would let it through. The other two lie below and above the range.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(1000), nullptr);
    EXPECT_EQ(GetObjectType(GetStockObject(DC_PEN)), DWORD(OBJ_PEN));
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), DWORD(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), DWORD(OBJ_FONT));
}

TEST(Objects, CreatePenAnswersNullForStylesItDoesNotTake) {
    // The user-style and alternate pens are ExtCreatePen's; the rest are unknown.
    for (int style : {7, 8, 9, -1, 0x10000}) {
        SCOPED_TRACE(style);
        // The low 16 bits of 0x10000 are 0, the value of PS_SOLID, so it is refused only if the
        // whole number is checked and not a masked part of it.
        EXPECT_EQ(CreatePen(style, 1, 0), nullptr);
    }
    const int before = HostGetLiveObjectCount(GdiCreateKind::Pen);
    HPEN negative = CreatePen(PS_SOLID, -5, 0);
    EXPECT_NE(negative, nullptr) << "a negative width is a one-pixel pen, not a failure";
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), before + 1);
    DeleteObject(negative);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), before);
}

// The first answer of each setter also pins a default of a fresh DC: opaque mode, black text,
// white background, white DC brush and a current position of (0, 0).
TEST(Objects, DcStateSettersAnswerThePreviousValue) {
    host::Surface s(4, 4);
    EXPECT_EQ(GetBkMode(s.dc()), OPAQUE);
    EXPECT_EQ(SetBkMode(s.dc(), TRANSPARENT), OPAQUE);
    // The 0 here means failure and is not a previous mode. The mode set before must survive, which
    // the next line checks.
    EXPECT_EQ(SetBkMode(s.dc(), 7), 0) << "unknown mode";
    EXPECT_EQ(GetBkMode(s.dc()), TRANSPARENT);
    EXPECT_EQ(SetTextColor(s.dc(), RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(s.dc(), RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(s.dc()), RGB(4, 5, 6));
    EXPECT_EQ(SetBkColor(s.dc(), RGB(9, 9, 9)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(s.dc()), RGB(9, 9, 9));
    EXPECT_EQ(SetDCBrushColor(s.dc(), RGB(7, 7, 7)), RGB(255, 255, 255));
    POINT prev{-1, -1};
    EXPECT_TRUE(MoveToEx(s.dc(), 3, 4, &prev));
    EXPECT_EQ(prev.x, 0);
    EXPECT_EQ(prev.y, 0);
    EXPECT_TRUE(MoveToEx(s.dc(), 5, 6, &prev));
    EXPECT_EQ(prev.x, 3);
    EXPECT_EQ(prev.y, 4);
    // MoveToEx accepts a null point because the previous position is an optional extra there. Here
    // the position is the whole result, so null is a failure.
    EXPECT_FALSE(GetCurrentPositionEx(s.dc(), nullptr));
}

// The surface keeps its bitmap selected in its own DC, so a second DC asking for it must be
// refused. Otherwise two DCs would draw on the same memory.
TEST(Objects, ABitmapLivesInOneDcAtATime) {
    host::Surface s(8, 8);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, s.bitmap()), nullptr) << "refused as any non-region selection is";
    EXPECT_NE(GetCurrentObject(other, OBJ_BITMAP), HGDIOBJ(s.bitmap())) << "the refused DC keeps its own";
    // Selecting the bitmap a DC already holds is no conflict: the previous object and the new one
    // are the same, so the answer is the bitmap itself.
    EXPECT_EQ(SelectObject(s.dc(), s.bitmap()), HGDIOBJ(s.bitmap())) << "its own DC may select it again";
    EXPECT_EQ(GetObjectType(other), DWORD(OBJ_MEMDC));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
}

TEST(Objects, DeletingADcReleasesWhatItHeld) {
    BITMAPINFO bmi{};
    // A negative height asks for a top-down section, with the top row first in memory. Here that
    // is 4 x 4 pixels of 32 bits.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bm);
    SelectObject(dc, pen);
    // The DC goes first, with the pen and the bitmap still selected. Both must then be deletable
    // as ordinary unselected objects.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(LineTo(dc, 1, 1)) << "a deleted DC is refused";
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(bm));
}

// A selected bitmap's deletion waits for its DC, as in the reference GDI: the handle stays
// valid and the DC keeps drawing on it until it is deselected or the DC is deleted.
TEST(Objects, ASelectedBitmapIsDeletedWhenItsDcLetsItGo) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Both ways of letting a bitmap go are run on a new section each time, since the first run
    // ends with its bitmap deleted.
    for (bool delete_dc : {false, true}) {
        SCOPED_TRACE(delete_dc ? "DC deleted" : "bitmap deselected");
        void* bits = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bm, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        // A new section is all zero, which is also black, so a black line would not show on it.
        // Filling the 16 pixels of the 4 x 4 section first makes the line visible.
        std::fill_n(static_cast<uint32_t*>(bits), 16, kBackground);
        EXPECT_TRUE(DeleteObject(bm));
        EXPECT_EQ(GetObjectType(bm), DWORD(OBJ_BITMAP)) << "still there while selected";
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), HGDIOBJ(bm));
        // The fresh DC draws with the black pen from (0, 0), and the end point is left out, so
        // pixels 0 to 2 of the top row turn black. Pixel 1 is the one checked.
        EXPECT_TRUE(LineTo(dc, 3, 0));
        EXPECT_EQ(static_cast<uint32_t*>(bits)[1], 0u) << "drawn on";
        if (delete_dc) {
            EXPECT_TRUE(DeleteDC(dc));
        } else {
            EXPECT_EQ(SelectObject(dc, old), HGDIOBJ(bm));
            EXPECT_TRUE(DeleteDC(dc));
        }
        EXPECT_EQ(GetObjectType(bm), 0u) << "deleted once let go";
        EXPECT_FALSE(DeleteObject(bm));
    }
}

// One header and whether it is accepted. The ok flag stands for both results of the call, the
// handle and the pointer to the pixels.
struct DibSectionsRow {
    const char* what;
    LONG width, height;
    WORD bits;
    DWORD compression;
    bool ok;
};

class DibSections : public ::testing::TestWithParam<DibSectionsRow> {};

TEST_P(DibSections, Are32BitOnly) {
    const DibSectionsRow& c = GetParam();
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
    // The pointer starts as a value that is not null, so a refused call passes only if it clears
    // the pointer itself.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(bm != nullptr, c.ok);
    EXPECT_EQ(bits != nullptr, c.ok);
    if (bm) {
        EXPECT_EQ(static_cast<uint32_t*>(bits)[0], 0u) << "zeroed";
        DeleteObject(bm);
    }
}

// The last two rows guard the size arithmetic. 2^20 by 2^20 is 2^40 pixels, which wraps to 0 in 32
// bits and would look like a tiny section. INT_MIN has no positive counterpart in an int, so the
// usual negation of a top-down height overflows and must not be reached.
INSTANTIATE_TEST_SUITE_P(
    Headers, DibSections,
    ::testing::ValuesIn(std::vector<DibSectionsRow>{
        {.what = "top-down", .width = 16, .height = -8, .bits = 32, .compression = BI_RGB, .ok = true},
        {.what = "bottom-up", .width = 16, .height = 8, .bits = 32, .compression = BI_RGB, .ok = true},
        {.what = "24-bit", .width = 16, .height = -8, .bits = 24, .compression = BI_RGB, .ok = false},
        {.what = "bitfields", .width = 16, .height = -8, .bits = 32, .compression = 3, .ok = false},
        {.what = "zero width", .width = 0, .height = -8, .bits = 32, .compression = BI_RGB, .ok = false},
        {.what = "zero height", .width = 16, .height = 0, .bits = 32, .compression = BI_RGB, .ok = false},
        {.what = "negative width", .width = -16, .height = 8, .bits = 32, .compression = BI_RGB, .ok = false},
        {.what = "huge",
         .width = 1 << 20,
         .height = -(1 << 20),
         .bits = 32,
         .compression = BI_RGB,
         .ok = false},
        {.what = "min height",
         .width = 16,
         .height = INT_MIN,
         .bits = 32,
         .compression = BI_RGB,
         .ok = false},
    }),
    RowName<DibSectionsRow>);

// The place for the pixel pointer is null as well, so the refusal must not write through it.
TEST(Objects, DibSectionWithoutAHeaderIsRefused) {
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Objects, BottomUpSectionsKeepRowZeroLastInMemory) {
    BITMAPINFO bmi{};
    // A positive height makes the section bottom-up: with 3 rows, picture row y is memory row 2 -
    // y.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bm);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, pen);
    MoveToEx(dc, 0, 0, nullptr);
    // The end point is left out, so the line covers x from 0 to 3, the full top row.
    LineTo(dc, 4, 0);
    const auto* px = static_cast<const uint32_t*>(bits);
    // Index 8 is row 2 times 4 pixels plus column 0. The mask drops the top byte, which carries no
    // colour.
    EXPECT_EQ(px[8] & 0xFFFFFF, 0xFF0000u) << "memory row 2 is the top row";
    EXPECT_EQ(px[0], 0u);
    // The DC is deleted before the pen and the bitmap because both are still selected in it, and a
    // selected bitmap would outlive its own DeleteObject.
    DeleteDC(dc);
    DeleteObject(pen);
    DeleteObject(bm);
}

// A new memory DC has no section to draw on until one is selected. Drawing calls still report
// success, so callers cannot use their result to learn whether a surface is there.
TEST(Objects, DrawingWithoutASurfaceSucceedsAndDrawsNothing) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(MoveToEx(dc, 0, 0, nullptr));
    EXPECT_TRUE(LineTo(dc, 10, 10));
    EXPECT_TRUE(Ellipse(dc, 0, 0, 10, 10));
    // Null is a valid reference for a compatible DC, but a live handle of another kind is not.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(GetStockObject(DC_PEN))), nullptr);
    DeleteDC(dc);
}

TEST(Objects, FailNextCreateMakesTheNextCreationsFail) {
    LOGFONTW lf{};
    lf.lfHeight = 15;
    // The count belongs to one kind and each failed creation of that kind uses up one. With 2 set,
    // the first and second pens fail, the font between them costs nothing, and the third pen
    // succeeds.
    HostFailNextCreate(GdiCreateKind::Pen, 2);
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    EXPECT_NE(font, nullptr) << "fonts are not affected";
    EXPECT_EQ(CreatePen(PS_SOLID, 1, 0), nullptr);
    HPEN third = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(third, nullptr);
    DeleteObject(third);
    DeleteObject(font);

    // Without a count exactly one creation fails, so the second font is made.
    HostFailNextCreate(GdiCreateKind::Font);
    EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
    font = CreateFontIndirectW(&lf);
    EXPECT_NE(font, nullptr);
    DeleteObject(font);

    // A later call replaces the count instead of adding to it: 5 followed by 0 leaves nothing to
    // fail.
    HostFailNextCreate(GdiCreateKind::Pen, 5);
    HostFailNextCreate(GdiCreateKind::Pen, 0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(pen, nullptr) << "a count of 0 cancels";
    DeleteObject(pen);
}

// Deleted objects' places in the handle table serve new objects, on the thread that freed them or,
// passed on, on others; their old handles stay stale all the same, and no two handles are alike.
// A DC deleted right after this thread drew on it refuses the calls made on it afterwards.
TEST(Objects, HandlesOfDeletedObjectsStayStaleWhileTheirPlacesServeNewOnes) {
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    constexpr int kPens = 3000;
    std::vector<HPEN> old_pens, new_pens(kPens);
    for (int i = 0; i < kPens; ++i) old_pens.push_back(CreatePen(PS_SOLID, 1, COLORREF(i)));
    // Deleted on other threads, which exit holding some of the freed places.
    std::vector<std::thread> deleters;
    // Thread t takes the indices t, t + 3, t + 6 and so on, so each pen is deleted exactly once
    // and the threads share the vector without writing to it.
    for (int t = 0; t < 3; ++t)
        deleters.emplace_back([&old_pens, t] {
            for (size_t i = size_t(t); i < old_pens.size(); i += 3) EXPECT_TRUE(DeleteObject(old_pens[i]));
        });
    for (std::thread& th : deleters) th.join();
    // Round 0 only creates. Rounds 1 and 2 delete the pen at an index and make another at once, so
    // freed places are taken up again and again while the number of live pens stays near 3000.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kPens; ++i) {
            if (round > 0) {
                EXPECT_TRUE(DeleteObject(new_pens[size_t(i)]));
            }
            new_pens[size_t(i)] = CreatePen(PS_SOLID, 2, COLORREF(i));
        }
    // Handle values are compared as they are: 3000 deleted pens and 3000 live ones must give 6000
    // different entries. A reused place must therefore yield a new value.
    std::set<HPEN> all(old_pens.begin(), old_pens.end());
    all.insert(new_pens.begin(), new_pens.end());
    EXPECT_EQ(all.size(), size_t(2 * kPens)) << "every handle differs";
    host::Surface s(8, 8, kBackground);
    for (HPEN pen : old_pens) {
        // Assertions that stop the test are used in these loops, so one broken rule gives one
        // message and not thousands.
        ASSERT_EQ(GetObjectType(pen), 0u);
        ASSERT_EQ(SelectObject(s.dc(), pen), nullptr);
        ASSERT_FALSE(DeleteObject(pen));
    }
    for (HPEN pen : new_pens) {
        ASSERT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
        ASSERT_TRUE(DeleteObject(pen));
    }
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);

    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(MoveToEx(dc, 1, 1, nullptr));
    ASSERT_TRUE(DeleteDC(dc));
    // The error is cleared first, so the code read afterwards can come only from the refused
    // MoveToEx.
    SetLastError(0);
    EXPECT_FALSE(MoveToEx(dc, 2, 2, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_FALSE(DeleteDC(dc));
}

// Creation through the wide and the narrow font call feeds the same count, hence two more fonts
// but one more pen. A font description of all zeros is accepted, while a null one is refused.
TEST(Objects, LiveObjectCountsFollowCreationAndDeletion) {
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen),
              fonts = HostGetLiveObjectCount(GdiCreateKind::Font);
    LOGFONTW lf{};
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTA lfa{};
    HFONT fonta = CreateFontIndirectA(&lfa);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens + 1);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), fonts + 2);
    GetStockObject(DC_PEN);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens + 1) << "stock objects are not counted";
    DeleteObject(pen);
    DeleteObject(font);
    DeleteObject(fonta);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), fonts);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

// Moving keeps the size and resizing keeps the corner. After the move to (100, 50), the right edge
// is 100 + 704 = 804 and the bottom edge is 50 + 576 = 626.
TEST(Windows, HostWindowsReportTheirRectangle) {
    HWND w = HostCreateWindow(704, 576);
    ASSERT_NE(w, nullptr);
    RECT r{1, 1, 1, 1};
    EXPECT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 704);
    EXPECT_EQ(r.bottom, 576);
    EXPECT_TRUE(HostMoveWindow(w, 100, 50));
    EXPECT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 804);
    EXPECT_EQ(r.bottom, 626);
    // Zero and negative sizes succeed and both become 0, so the rectangle is empty but never
    // inside out.
    EXPECT_TRUE(HostResizeWindow(w, 0, -5)) << "minimised";
    EXPECT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_FALSE(GetWindowRect(w, nullptr));
    EXPECT_TRUE(HostResizeWindow(w, 10, 10));
    // The window is 10 wide here, so its right edge would be INT_MAX + 5. The move is refused as a
    // whole, and the left edge read next is still 100.
    EXPECT_FALSE(HostMoveWindow(w, INT_MAX - 5, 0)) << "the right edge would wrap";
    EXPECT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_TRUE(HostDestroyWindow(w));
    // The rectangle is filled with other numbers first, so the zeros must come from the failed
    // call. The four fields combined with or give 0 only when each of them is 0.
    r = RECT{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(w, &r)) << "destroyed";
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_FALSE(HostDestroyWindow(w));
    EXPECT_FALSE(HostResizeWindow(w, 5, 5));
}

// A failed query clears the rectangle, so a caller that ignores the result works with an empty
// area and not with leftover numbers.
TEST(Windows, UnknownHandlesGiveAZeroRectangle) {
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(nullptr, &r));
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    r = RECT{1, 2, 3, 4};
    host::Surface s(2, 2);
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(s.dc()), &r)) << "a DC is not a window";
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_FALSE(GetWindowRect(nullptr, nullptr));
    // A negative width is taken as 0 at creation too, and the window made this way is a valid one.
    HWND zero = HostCreateWindow(-3, 0);
    EXPECT_TRUE(GetWindowRect(zero, &r));
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    HostDestroyWindow(zero);
}

}  // namespace
