// A port showing every kind of overlay (the engine's rules, objects and receipt, and the
// component's labels, outlines, polylines, marked point and icons) drawn while the Win32 layer
// refuses pens, fonts, bitmaps or pictures: the failed frame draws less but never fails or leaks,
// and the next clean frame is pixel for pixel the reference frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/StillPlayer.h"
#include "host/Surface.h"
#include "olvane/Olvane.h"
#include "support/GdiKinds.h"
#include "win32/drawlog.h"
#include "win32/win32.h"

namespace {

// Each call in this test uses this one port, from OpenPort through the draw callbacks to
// ClosePort.
constexpr int kPort = 3;
// The window and the drawing surface share this size, so a frame is compared as 480 * 360 =
// 172,800 pixels.
constexpr int kWidth = 480, kHeight = 360;
using rec::GdiKindName;
using rec::kGdiKinds;

// Fixture that opens the port, feeds it each overlay once and can then draw any number of frames
// from the same state. The leak check spans the whole test: live object counts are taken in SetUp
// and compared in TearDown.
class FaultInjection : public testing::Test {
protected:
    void SetUp() override {
        // Taken before the component, window and port exist, so whatever they create and fail to
        // release shows up as a difference in TearDown.
        m_nLiveBefore = rec::LiveGdiCounts();
        m_pComp = m_factory.CreateOlvaneInstance();
        ASSERT_NE(m_pComp, nullptr);
        m_hWnd = HostCreateWindow(kWidth, kHeight);
        ASSERT_EQ(m_pComp->OpenPort(kPort, m_hWnd, &m_player, 0), 0);
        Feed();
    }
    void TearDown() override {
        // A count of 0 disarms the refusal for this kind, so closing the port and the tests that
        // follow are not affected by failures still pending.
        for (GdiCreateKind kind : kGdiKinds) HostFailNextCreate(kind, 0);
        // The port was opened on this window, so it is closed while the window still exists.
        m_pComp->ClosePort(kPort);
        HostDestroyWindow(m_hWnd);
        std::error_code ec;
        // With the error code argument a failed removal does not throw out of TearDown; leftover
        // files do not fail the test.
        std::filesystem::remove_all(m_iconDir, ec);
        // The index pairs a kind with its earlier count, so m_nLiveBefore must be in the order of
        // kGdiKinds. The factory member is destroyed only after TearDown, so objects still held
        // after ClosePort count as left alive.
        for (size_t i = 0; i < std::size(kGdiKinds); ++i) {
            SCOPED_TRACE(GdiKindName(kGdiKinds[i]));
            EXPECT_EQ(HostGetLiveObjectCount(kGdiKinds[i]), m_nLiveBefore[i]) << "left alive";
        }
    }

    // Supplies the overlay data once; Frame only draws. Since nothing is fed between frames, two
    // clean frames must match.
    void Feed() {
        const std::string rule =
            R"({"VideoAnalyseRule":[{"Name":"Gate","Class":"CrossLineDetection","Config":{"DetectLine":)"
            R"([[1000,2000],[7000,2000]],"Direction":[[4000,2000],[4000,3000]]}},{"Name":"Yard","Class":)"
            R"("CrossRegionDetection","Config":{"DetectRegion":[[500,4000],[3000,4000],[2500,7000]]}}]})";
        const std::string receipt =
            R"({"Event":[{"Action":"Pluse","Code":"POSExchange","Data":{"ItemList":[{"Name":"Milk",)"
            R"("Price":"1.20","Quantity":"2","Amount":"2.40"}]}}]})";
        Data(rule, 5);
        Data(receipt, 5);

        VKM::TextInfo label;
        label.nX = 60;
        label.nY = 40;
        label.nFontSize = 10;
        label.strText = W32_WIDE("Gate 3 \u5165\u53e3");
        label.clrText = RGB(255, 255, 255);
        label.bShow = true;
        m_pComp->EnableTextOverlay(kPort, true);
        m_pComp->SetTextOverlay(kPort, &label);
        std::vector<VKM::LineInfo> lines(1);
        lines[0].clrLine = RGB(0, 255, 0);
        lines[0].nLineWidth = 3;
        lines[0].vecPoints = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
        lines[0].strText = W32_WIDE("Zone");
        m_pComp->EnableLineOverlay(kPort, true);
        m_pComp->SetLineOverlay(kPort, &lines);
        std::vector<VKM::PolylineInfo> polylines(1);
        polylines[0].clrLine = RGB(255, 128, 0);
        polylines[0].nLineWidth = 2;
        polylines[0].vecPoints = {{20, 300}, {200, 250}, {400, 330}};
        m_pComp->EnablePolylineOverlay(kPort, true);
        m_pComp->SetPolylineOverlay(kPort, &polylines, false);
        // Starts as a copy of the label, so font size, colour and bShow carry over and only
        // position, marker flag and text differ.
        VKM::TextInfo point = label;
        point.nX = 380;
        point.nY = 80;
        point.bMarker = true;
        point.strText = W32_WIDE("Camera 2");
        m_pComp->EnableCircleOverlay(kPort, true);
        m_pComp->SetCircleOverlay(kPort, &point);
        const std::vector<std::string> paths =
            Icons({"alarm.png", "person.png", "vehicle.png", "alarm-alt.png"});
        m_pComp->SetImageOverlay(kPort, &paths);
        std::vector<VKM::ImageInfo> placements(3);
        // The placements land at x = 80, 200 and 320 with image types 0, 1 and 2. Four paths are
        // supplied, so no placement uses type 3.
        for (int i = 0; i < 3; ++i) {
            placements[size_t(i)].nX = 80 + 120 * i;
            placements[size_t(i)].nY = 260;
            placements[size_t(i)].nImageType = i;
            placements[size_t(i)].bShow = true;
        }
        m_pComp->UpdateImageOverlay(kPort, &placements);
        m_pComp->EnableImageOverlay(kPort, true);
    }

    // Copies of the sample icons dated ahead of the clock: the layer's picture cache keeps only
    // files that have settled, so every frame decodes these afresh and refused bitmaps reach it.
    std::vector<std::string> Icons(const std::vector<std::string>& names) {
        namespace fs = std::filesystem;
        const auto now = fs::file_time_type::clock::now();
        // The clock's tick count keeps the directory name distinct from earlier runs. If it exists
        // all the same, create_directories returns false and the expectation below reports it.
        m_iconDir =
            fs::temp_directory_path() / ("olvane-faults-" + std::to_string(now.time_since_epoch().count()));
        EXPECT_TRUE(fs::create_directories(m_iconDir));
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            const fs::path to = m_iconDir / name;
            fs::copy_file(fs::path(OLVANE_SAMPLES_DIR) / "icons" / name, to);
            // Must follow the copy, because the date is set on the copied file.
            fs::last_write_time(to, now + std::chrono::hours(24));
            paths.push_back(to.string());
        }
        return paths;
    }
    void Data(const std::string& text, int nKind) {
        std::vector<char> block(text.begin(), text.end());
        // The block ends in a zero that the length passed below leaves out: a text of 10
        // characters gives 11 bytes and a length of 10.
        block.push_back(0);
        m_pComp->GetDataCallback()(block.data(), nKind, int(text.size()), 0, nullptr,
                                   m_pComp->GetPortContext(kPort));
    }

    // One frame on a fresh surface; the failures (if any) start once the surface is made.
    std::vector<uint32_t> Frame(bool bTyped = false, GdiCreateKind kind = GdiCreateKind::Pen,
                                int nFailures = 0) {
        host::Surface surface(kWidth, kHeight, 0x00304050);
        HostFailNextCreate(kind, nFailures);
        if (bTyped)
            m_pComp->GetDrawCallbackEx()(kPort, 0, surface.dc(), m_pComp);
        else
            m_pComp->GetDrawCallback()(kPort, surface.dc(), m_pComp);
        // Disarmed at once, since a frame may use up fewer than nFailures refusals and the rest
        // would hit the next clean frame.
        HostFailNextCreate(kind, 0);
        // The pixels are copied out because the surface is destroyed on return.
        return std::vector<uint32_t>(surface.bits(), surface.bits() + kWidth * kHeight);
    }

    VKM::COlvaneInstance m_factory;
    VKM::IOlvaneComponent* m_pComp = nullptr;
    HWND m_hWnd = nullptr;
    host::StillPlayer m_player{25, 7};
    std::vector<int> m_nLiveBefore;
    std::filesystem::path m_iconDir;
};

// Tries each object kind with 1, 2, 5 and 1000 refusals through both draw callbacks. The reference
// and the clean frames use the plain callback, so a failed typed frame is also checked for its
// effect on a later plain one.
TEST_F(FaultInjection, TheFrameAfterAFailedOneIsTheReference) {
    const std::vector<uint32_t> reference = Frame();
    ASSERT_EQ(Frame(), reference) << "clean frames must repeat for the comparison to mean anything";
    for (GdiCreateKind kind : kGdiKinds)
        for (const int nFailures : {1, 2, 5, 1000}) {
            for (const bool bTyped : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << nFailures << " failed " << GdiKindName(kind) << (bTyped ? ", typed" : ""));
                const std::vector<uint32_t> failed = Frame(bTyped, kind, nFailures);
                if (nFailures == 1000) {
                    // Proves that refusals reached the drawing; otherwise the test would pass with
                    // the injection doing nothing. Smaller counts are not held to this.
                    EXPECT_NE(failed, reference) << "nothing was refused";
                }
                EXPECT_EQ(Frame(), reference);
            }
        }
}

}  // namespace
