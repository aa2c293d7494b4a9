// The olvaneoverlay element through GStreamer's test harness: buffers pushed through it come out
// with the port's overlays drawn on them.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OverlayElement.h"
#include "Replayer.h"
#include "olvane/Olvane.h"
#include "quillet/quillet.h"
#include "support/DrawLogQuery.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFill = 0x00203040u;  // the frames' colour before drawing, 0x00RRGGBB
constexpr uint8_t kAlpha = 0x80;         // the alpha of BGRA frames before drawing

// GStreamer must be initialised before the element is registered, and both must be done before a
// test creates an olvaneoverlay by name. A fatal failure here keeps the tests from running.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        ASSERT_TRUE(olvane_overlay_register(nullptr));
    }
};
// Registering during static initialisation puts the environment in place before the tests run.
// GoogleTest takes ownership of the object, so it is not deleted here.
const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);

// A scenario in a fresh temporary folder.
class ScenarioFile {
public:
    // The folder member is constructed before this body runs, so path() is already valid. The
    // temporary stream closes at the end of the statement, which puts the whole text on disk
    // before an element opens it.
    explicit ScenarioFile(const std::string& text) { std::ofstream(path()) << text; }
    std::string path() const { return m_dir.File("scenario.jsonl"); }

private:
    rec::TempDir m_dir{"gst"};
};

// A rule line across the middle of the frame (drawn by the engine) and a red outline along
// y = 10 from x = 10 to 60 (drawn by the component), then two frames.
const char* const kDrawingScenario =
    R"({"step": "open", "port": 1, "width": 100, "height": 100}
{"step": "data", "port": 1, "kind": 5, "json": {"VideoAnalyseRule": [{"Name": "", "Class": "CrossLineDetection", "Config": {"DetectLine": [[0, 4096], [8192, 4096]]}}]}}
{"step": "call", "op": "EnableLineOverlay", "port": 1, "enable": true}
{"step": "call", "op": "SetLineOverlay", "port": 1, "lines": [{"color": "#FF0000", "width": 1, "points": [[10, 10], [60, 10]]}]}
{"step": "render", "port": 1, "frames": 2}
)";

struct Frame {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint32_t> pixels;  // as in memory, 0xAARRGGBB
    // The coordinates are not checked, so callers must stay inside the frame. Masking off the top
    // byte lets colours be compared whatever the alpha is.
    uint32_t rgb(int x, int y) const { return pixels[size_t(y) * width + x] & 0x00FFFFFFu; }
    uint8_t a(int x, int y) const { return uint8_t(pixels[size_t(y) * width + x] >> 24); }
};

// The rate of 25/1 matches the spacing of FilledBuffer's timestamps, so consecutive indexes become
// consecutive frame numbers in the element.
std::string Caps(const char* format, int width, int height) {
    return std::string("video/x-raw,format=") + format + ",width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=25/1";
}

// The properties are parsed as on a gst-launch command line and the path is not quoted, so a
// scenario path must not contain spaces.
GstHarness* NewHarness(const std::string& props) {
    return gst_harness_new_parse(("olvaneoverlay " + props).c_str());
}

// The pixel value is 0x80203040 throughout, so frames differ only in their times: index 2 is
// stamped 80 ms and each lasts 40 ms. The data is copied into the buffer, so the local vector may
// go away. The caller owns the buffer returned.
GstBuffer* FilledBuffer(int width, int height, int index) {
    const uint32_t px = kFill | (uint32_t(kAlpha) << 24);
    std::vector<uint32_t> pixels(size_t(width) * height, px);
    GstBuffer* buffer = gst_buffer_new_memdup(pixels.data(), pixels.size() * 4);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(index, GST_SECOND, 25);
    GST_BUFFER_DURATION(buffer) = GST_SECOND / 25;
    return buffer;
}

// Pushes one frame and reads what comes out.
bool PushFrame(GstHarness* h, int width, int height, int index, Frame& out, GstFlowReturn* flow = nullptr) {
    // The push takes ownership of the buffer whether or not it succeeds, so there is nothing to
    // release on the early return.
    const GstFlowReturn ret = gst_harness_push(h, FilledBuffer(width, height, index));
    if (flow) *flow = ret;
    if (ret != GST_FLOW_OK) return false;
    GstBuffer* buffer = gst_harness_pull(h);
    if (!buffer) return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    // The size must match exactly, four bytes a pixel with no row padding, because the pixels are
    // later indexed by width alone.
    const bool ok =
        gst_buffer_get_size(buffer) == out.pixels.size() * 4 &&
        gst_buffer_extract(buffer, 0, out.pixels.data(), out.pixels.size() * 4) == out.pixels.size() * 4;
    // A pulled buffer belongs to the caller, so it is released whether or not its size was right.
    gst_buffer_unref(buffer);
    return ok;
}

// The first error posted on the element's bus, as its message text.
std::string TakeError(GstBus* bus) {
    // Popping with a filter throws away the messages queued ahead of the match, and all of them
    // when there is no match. A test that also wants a warning must read it before calling this.
    GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!msg) return "";
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    std::string text = error ? error->message : "";
    g_clear_error(&error);
    gst_message_unref(msg);
    return text;
}

struct DrawCase {
    const char* format;
    int width, height;
};

class OverlayDraws : public testing::TestWithParam<DrawCase> {};

TEST_P(OverlayDraws, TheScenariosOverlaysOnEveryFrameAndNothingElse) {
    const DrawCase c = GetParam();
    ScenarioFile scenario(kDrawingScenario);
    GstHarness* h = NewHarness("scenario=" + scenario.path());
    // The outline sits at the same pixels in both sizes, because the component draws in window
    // pixels, while the rule line is placed on a scale of 8192 and moves with the frame's height.
    gst_harness_set_src_caps_str(h, Caps(c.format, c.width, c.height).c_str());
    for (int i = 0; i < 3; ++i) {  // two frames of the scenario, then one past its end
        SCOPED_TRACE(testing::Message() << "frame " << i);
        Frame f;
        ASSERT_TRUE(PushFrame(h, c.width, c.height, i, f));
        // The component's red outline, in window pixels.
        EXPECT_EQ(f.rgb(30, 10), 0xFF0000u);
        // Four rows below the outline the frame must be untouched, which rules out a thick or
        // filled shape.
        EXPECT_EQ(f.rgb(30, 14), kFill);
        // The engine's rule across the middle: drawn from the first buffer on, which is frame 1
        // for the player (a frame number of 0 would leave the engine out).
        int ruleRows = 0;
        // The scenario's 4096 out of 8192 puts the rule at half the height: row 60 of 120, so rows
        // 57 to 63 are searched. The margin allows for line width and rounding. Column 120 of 160
        // is clear of the outline, which ends at x = 60, so only the rule can colour it.
        for (int y = c.height / 2 - 3; y <= c.height / 2 + 3; ++y)
            ruleRows += f.rgb(c.width * 3 / 4, y) != kFill;
        EXPECT_GT(ruleRows, 0);
        EXPECT_EQ(f.rgb(c.width * 3 / 4, c.height / 4), kFill);
        // BGRx's padding is alpha to what comes after (videoconvert, pngenc): as with BGRA,
        // drawn pixels are opaque and the rest keep theirs.
        int wrong = 0;
        // A pixel counts as drawn when its colour differs from kFill. Drawn pixels must have 0xFF
        // in the top byte and the others the 0x80 they came in with.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) wrong += f.a(x, y) != (f.rgb(x, y) != kFill ? 0xFF : kAlpha);
        EXPECT_EQ(wrong, 0) << "drawn pixels are opaque, the rest keep their top byte";
    }
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndSizes, OverlayDraws,
                         testing::Values(DrawCase{"BGRx", 160, 120}, DrawCase{"BGRA", 160, 120},
                                         DrawCase{"BGRx", 704, 576}, DrawCase{"BGRA", 704, 576}),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                             // Test names must be unique within the suite. The height is left out
                             // of them, so two cases with the same format and width would clash.
                             return std::string(info.param.format) + "_" + std::to_string(info.param.width);
                         });

// Pushes BGRA frames of kFill and alpha kAlpha through a pipeline that ends in BGRA, and reads
// the frames out.
std::vector<Frame> RunBgraPipeline(const std::string& pipeline, int width, int height, int frames) {
    // The loop stops at the first frame that fails, so the result can be shorter than asked for.
    // Callers must check its size before indexing into it.
    std::vector<Frame> out;
    GstHarness* h = gst_harness_new_parse(pipeline.c_str());
    gst_harness_set_src_caps_str(h, Caps("BGRA", width, height).c_str());
    for (int i = 0; i < frames; ++i) {
        Frame f;
        if (!PushFrame(h, width, height, i, f)) break;
        out.push_back(std::move(f));
    }
    gst_harness_teardown(h);
    return out;
}

// Frames whose alpha (or padding) differs from pixel to pixel, 0 included, keep each pixel's own
// where nothing is drawn, and the pixels drawn on become opaque.
TEST(OverlayElement, EachUndrawnPixelKeepsItsOwnAlpha) {
    constexpr int kWidth = 100, kHeight = 100;
    ScenarioFile scenario(kDrawingScenario);
    for (const char* format : {"BGRA", "BGRx"}) {
        SCOPED_TRACE(format);
        GstHarness* h = NewHarness("scenario=" + scenario.path());
        gst_harness_set_src_caps_str(h, Caps(format, kWidth, kHeight).c_str());
        std::vector<uint32_t> in(size_t(kWidth) * kHeight);
        // The alpha values run through the whole byte range and wrap: (0, 0) gets 0, and (36, 4)
        // gets 252 + 4 = 256, which wraps to 0 again. An element that wrote one fixed alpha, or
        // took 0 to mean drawn, would be caught.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                in[size_t(y) * kWidth + x] = kFill | uint32_t((x * 7 + y) & 0xFF) << 24;
        GstBuffer* buffer = gst_buffer_new_memdup(in.data(), in.size() * 4);
        GST_BUFFER_PTS(buffer) = 0;
        // The buffer is pushed by hand because PushFrame can only send frames of one uniform pixel
        // value.
        ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_NE(out, nullptr);
        std::vector<uint32_t> got(in.size());
        gst_buffer_extract(out, 0, got.data(), got.size() * 4);
        gst_buffer_unref(out);
        int drawn = 0, wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const bool bDrawn = (got[i] & 0xFFFFFFu) != kFill;
            drawn += bDrawn;
            // Undrawn pixels are compared with the alpha of the same pixel in the input, not with
            // a constant.
            wrong += (got[i] >> 24) != (bDrawn ? 0xFFu : in[i] >> 24);
        }
        // The outline covers some 50 columns and the rule crosses the frame, so a count above 50
        // shows that the opaque half of the check had pixels to work on.
        EXPECT_GT(drawn, 50);
        EXPECT_EQ(wrong, 0);
        gst_harness_teardown(h);
    }
}

TEST(OverlayElement, BgrxOverlaysStayOpaqueThroughTheConversionToPng) {
    // What pngenc is handed after videoconvert: the padding of BGRx becomes the picture's alpha.
    ScenarioFile scenario(kDrawingScenario);
    // The harness feeds BGRA and reads BGRA back. The first capsfilter forces the element to work
    // on BGRx, and the later step through RGBA makes a converter treat the padding byte as real
    // alpha.
    const std::vector<Frame> frames = RunBgraPipeline(
        "videoconvert ! capsfilter caps=video/x-raw,format=BGRx ! olvaneoverlay scenario=" + scenario.path() +
            " ! videoconvert ! capsfilter caps=video/x-raw,format=RGBA ! videoconvert ! capsfilter "
            "caps=video/x-raw,format=BGRA",
        160, 120, 2);
    ASSERT_EQ(frames.size(), 2u);
    for (const Frame& f : frames) {
        EXPECT_EQ(f.pixels[10 * 160 + 30], 0xFFFF0000u) << "the outline, opaque red";
        EXPECT_EQ(f.a(30, 14), kAlpha) << "a pixel not drawn on keeps its alpha";
        // A hole is a pixel whose colour was changed but whose alpha is not 0xFF. It would look
        // right on screen and turn see-through in a picture with alpha.
        int holes = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) holes += f.rgb(x, y) != kFill && f.a(x, y) != 0xFF;
        EXPECT_EQ(holes, 0) << "no drawn pixel is see-through";
    }
}

// The formats decoders give, drawn without a converter in front: what is drawn shows where the
// BGRx frames show it, and every pixel away from it is the frame's own, exactly.
TEST(OverlayElement, DrawsOnTheFormatsDecodersGive) {
    constexpr int kWidth = 160, kHeight = 120;
    // With an icon too: blended over the frame, it must be found like what GDI draws.
    const std::string icon = std::string(OLVANE_SAMPLES_DIR) + "/icons/alarm.png";
    // The icon steps follow the two frames of the drawing scenario, so the icon first shows in the
    // third. Comparing only the last frame of each run therefore covers the outline, the rule and
    // the icon together.
    ScenarioFile scenario(std::string(kDrawingScenario) +
                          R"({"step": "call", "op": "SetImageOverlay", "port": 1, "paths": [")" + icon +
                          R"("]}
{"step": "call", "op": "UpdateImageOverlay", "port": 1, "images": [{"x": 120, "y": 80, "type": 0}]}
{"step": "render", "port": 1}
)");
    const std::string overlay = " ! olvaneoverlay scenario=" + scenario.path();
    constexpr int kFrames = 3;  // the last with the icon
    // This run on BGRx is the reference: it decides which pixels count as drawn and what colour
    // they should have.
    const std::vector<Frame> bgrx =
        RunBgraPipeline("videoconvert ! capsfilter caps=video/x-raw,format=BGRx" + overlay +
                            " ! videoconvert ! capsfilter caps=video/x-raw,format=BGRA",
                        kWidth, kHeight, kFrames);
    ASSERT_EQ(bgrx.size(), size_t(kFrames));
    const Frame& want_frame = bgrx[kFrames - 1];
    // Drawn in BGRx, grown by two pixels: chroma shared by neighbouring pixels may move there.
    std::vector<bool> near(size_t(kWidth) * kHeight, false);
    // Each drawn pixel marks the 5 by 5 square around it, clipped to the frame. Formats such as
    // I420 keep one chroma sample for a block of 2 by 2 pixels, so drawing on one pixel can tint
    // its neighbours.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (want_frame.rgb(x, y) != kFill)
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight)
                            near[size_t(y + dy) * kWidth + x + dx] = true;
    struct Case {
        const char* format;
        bool exact;    // RGB formats show the BGRx frame's drawn pixels exactly
        uint8_t rest;  // the alpha a pixel not drawn on comes out with
    };
    // The others share chroma between neighbouring pixels: their drawn pixels are to be no further
    // from the BGRx frame's than a converter pair around a BGRx element leaves them.
    const Case cases[] = {
        {"RGBx", true, kAlpha},  {"RGBA", true, kAlpha}, {"xRGB", true, kAlpha}, {"ARGB", true, kAlpha},
        {"xBGR", true, kAlpha},  {"ABGR", true, kAlpha}, {"RGB", true, 0xFF},    {"BGR", true, 0xFF},
        {"I420", false, 0xFF},   {"YV12", false, 0xFF},  {"NV12", false, 0xFF},  {"NV21", false, 0xFF},
        {"Y42B", false, 0xFF},   {"Y444", false, 0xFF},  {"YUY2", false, 0xFF},  {"UYVY", false, 0xFF},
        {"AYUV", false, kAlpha},
    };
    // The distance adds up the differences of the three colour bytes and leaves alpha out:
    // 0xFF0000 against 0xFE0100 gives 2.
    auto distance = [](uint32_t p, uint32_t q) {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        return sum;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string in = std::string("videoconvert ! capsfilter caps=video/x-raw,format=") + c.format;
        const std::string out = " ! videoconvert ! capsfilter caps=video/x-raw,format=BGRA";
        // The element receives the format under test directly. The converters on either side exist
        // only so that the harness can feed and read BGRA.
        const std::vector<Frame> drawn = RunBgraPipeline(in + overlay + out, kWidth, kHeight, kFrames);
        // The same conversions without the element show what the format alone does to the picture,
        // so rounding in the converters is not taken for drawing. One frame is enough because the
        // input frames have identical pixels.
        const std::vector<Frame> plain = RunBgraPipeline(in + out, kWidth, kHeight, 1);
        // Here the element works on BGRx between two converters, which sets the colour loss the
        // direct path is measured against. The substring drops the leading converter from the
        // input text and reuses its capsfilter to return to the tested format.
        const std::vector<Frame> pair =
            RunBgraPipeline(in + " ! videoconvert ! capsfilter caps=video/x-raw,format=BGRx" + overlay +
                                " ! videoconvert ! " + in.substr(in.find("capsfilter")) + out,
                            kWidth, kHeight, kFrames);
        ASSERT_EQ(drawn.size(), size_t(kFrames)) << "the element takes the format";
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(pair.size(), size_t(kFrames));
        // These count three separate failures: pixels changed away from the drawing, drawn pixels
        // of the wrong colour, and drawn pixels that are not opaque.
        int moved = 0, off = 0, see_through = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y) * kWidth + x;
                const uint32_t got = drawn[kFrames - 1].pixels[i], want = want_frame.pixels[i];
                // Away from the drawing the whole pixel must match, alpha included, with no
                // tolerance even for the formats that share chroma.
                if (!near[i]) {
                    moved += got != plain[0].pixels[i];
                    continue;
                }
                // Pixels in the margin that the reference left undrawn are not judged, since
                // shared chroma may or may not have reached them.
                if (want_frame.rgb(x, y) == kFill) continue;
                // For the inexact formats the limit is relative: if the converter pair is 30 away
                // from the reference at a pixel, the element may be up to 42 away there.
                off += c.exact ? (got & 0xFFFFFFu) != (want & 0xFFFFFFu)
                               : distance(got, want) > distance(pair[kFrames - 1].pixels[i], want) + 12;
                see_through += (got >> 24) != 0xFF;
            }
        EXPECT_EQ(moved, 0) << "pixels away from the drawing are the frame's own";
        EXPECT_EQ(off, 0) << "drawn pixels as on BGRx";
        EXPECT_EQ(see_through, 0) << "drawn pixels are opaque";
        // The top right corner lies outside everything drawn. Formats with no fourth channel
        // cannot carry the input's 0x80, so the conversion back to BGRA gives 0xFF.
        EXPECT_EQ(drawn[kFrames - 1].a(kWidth - 1, 0), c.rest) << "the rest keep their alpha";
    }
}

// The replay tool's frames of the sample, each with the picture it was drawn over.
struct ToolFrames : replay::FrameObserver {
    struct Frame {
        int width, height;
        std::vector<uint32_t> under, drawn;
    };
    // Frames are kept by port and in drawing order, so an index here is also the number of the
    // buffer to push for that port.
    std::map<int, std::vector<Frame>> ports;
    // This holds the picture only between a BeforeFrame and the AfterFrame that follows it.
    std::vector<uint32_t> under;

    // The pixels are read straight from the bitmap selected into the device context, so it must be
    // one with accessible bits and 32 bits a pixel. Rows are copied one at a time because the
    // bitmap's stride need not equal width times four.
    static std::vector<uint32_t> Pixels(HDC hDC, int& width, int& height) {
        BITMAP bm{};
        GetObjectW(GetCurrentObject(hDC, OBJ_BITMAP), sizeof bm, &bm);
        width = bm.bmWidth;
        height = bm.bmHeight;
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width],
                        static_cast<uint8_t*>(bm.bmBits) + ptrdiff_t(y) * bm.bmWidthBytes, size_t(width) * 4);
        return pixels;
    }
    void BeforeFrame(int, HDC hDC) override {
        int w, h;
        under = Pixels(hDC, w, h);
    }
    // The saved picture is moved out, not copied, so every AfterFrame needs a BeforeFrame of its
    // own ahead of it.
    void AfterFrame(int nPort, HDC hDC, const std::string&) override {
        Frame f;
        f.drawn = Pixels(hDC, f.width, f.height);
        f.under = std::move(under);
        ports[nPort].push_back(std::move(f));
    }
};

// The element on each of the sample's ports draws the frames the replay tool draws for it, over
// the same pictures: the steps before a port's open (the receipt mode of port 3) reach it as they
// reach the tool's port.
TEST(OverlayElement, DrawsTheSamplesFramesAsTheReplayToolDoes) {
    const std::string sample = std::string(OLVANE_SAMPLES_DIR) + "/demo.jsonl";
    std::ifstream in(sample);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    scenario::Scenario scenario;
    scenario::ReadError error;
    ASSERT_TRUE(scenario::ReadScenario(text, OLVANE_SAMPLES_DIR, scenario, error)) << error.strMessage;
    ToolFrames tool;
    {
        // The observer has to be set before Run, or no frames are recorded. The inner block ends
        // the replayer before the elements below open the same port numbers, and the recorded
        // frames outlive it because they are copies.
        replay::Replayer replayer(replay::Options{}, replay::Picture{}, false);
        replayer.SetObserver(&tool);
        ASSERT_TRUE(replayer.Run(scenario, error)) << error.strMessage;
    }
    ASSERT_EQ(tool.ports.size(), 3u);
    for (const auto& [port, frames] : tool.ports) {
        SCOPED_TRACE(testing::Message() << "port " << port);
        ASSERT_FALSE(frames.empty());
        const int width = frames[0].width, height = frames[0].height;
        GstHarness* h = NewHarness("port=" + std::to_string(port) + " scenario=" + sample);
        gst_harness_set_src_caps_str(h, Caps("BGRx", width, height).c_str());
        // Stopping at the first failing frame avoids a long run of reports, since a wrong state
        // usually spoils the frames after it too.
        for (size_t i = 0; i < frames.size() && !HasFailure(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            // The element gets exactly the picture the tool drew over, so differences in the
            // result can only come from the drawing.
            GstBuffer* buffer = gst_buffer_new_memdup(frames[i].under.data(), frames[i].under.size() * 4);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, 25);
            ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            ASSERT_NE(out, nullptr);
            std::vector<uint32_t> got(frames[i].drawn.size());
            gst_buffer_extract(out, 0, got.data(), got.size() * 4);
            gst_buffer_unref(out);
            int differ = 0, first = -1;
            // The counter is increased only on a mismatch, so its old value is 0 just once and
            // first keeps the earliest index. At a width of 160, index 1630 is reported as (30,
            // 10). The top byte is ignored.
            for (size_t p = 0; p < got.size(); ++p)
                if ((got[p] & 0xFFFFFFu) != (frames[i].drawn[p] & 0xFFFFFFu) && differ++ == 0) first = int(p);
            EXPECT_EQ(differ, 0) << "first at (" << first % width << ", " << first / width << ")";
        }
        gst_harness_teardown(h);
    }
}

// What an application does with the signal: feed the port from its own code while the pipeline
// runs, and stop before the port closes.
struct Application {
    VKM::IOlvaneComponent* component = nullptr;
    VKM::PortBinding* binding = nullptr;
    VKM::DataCallback data = nullptr;
    // This is kept apart from component so that the test can tell that the closing signal came,
    // and that it named the same object as the opening one.
    VKM::IOlvaneComponent* closing = nullptr;
    int opened = 0;

    // The signal carries untyped pointers in a fixed order: component, binding, data callback. The
    // casts must follow that order, because the compiler cannot check it.
    static void OnOpened(GstElement*, gpointer c, gpointer b, gpointer f, gpointer user) {
        auto* app = static_cast<Application*>(user);
        ++app->opened;
        app->component = static_cast<VKM::IOlvaneComponent*>(c);
        app->binding = static_cast<VKM::PortBinding*>(b);
        app->data = reinterpret_cast<VKM::DataCallback>(f);
    }
    static void OnClosing(GstElement*, gpointer c, gpointer user) {
        static_cast<Application*>(user)->closing = static_cast<VKM::IOlvaneComponent*>(c);
    }
};

TEST(OverlayElement, TheSignalsComponentDrawsWhatTheApplicationFeeds) {
    GstElement* element = gst_element_factory_make("olvaneoverlay", nullptr);
    ASSERT_NE(element, nullptr);
    // The port number is set before the harness starts the element, since the port opens with the
    // number it has when the first caps arrive.
    g_object_set(element, "port", 7, nullptr);
    Application app;
    // Both handlers are connected before any caps are sent, otherwise the opening signal would be
    // missed. The application object outlives the harness, which is torn down before the test
    // returns.
    g_signal_connect(element, "port-opened", G_CALLBACK(Application::OnOpened), &app);
    g_signal_connect(element, "port-closing", G_CALLBACK(Application::OnClosing), &app);
    GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
    gst_object_unref(element);  // the harness holds it
    gst_harness_set_src_caps_str(h, Caps("BGRx", 200, 100).c_str());

    Frame before;
    ASSERT_TRUE(PushFrame(h, 200, 100, 0, before));  // the port opens on the first caps
    ASSERT_EQ(app.opened, 1);
    ASSERT_NE(app.component, nullptr);
    ASSERT_NE(app.binding, nullptr);
    ASSERT_NE(app.data, nullptr);
    EXPECT_EQ(app.binding->nPort, 7);
    // An untouched first frame proves that whatever shows in the second one came from the two
    // feeds in between.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(before.rgb(x, y), kFill) << "nothing fed, nothing drawn";

    // A client label through the interface, and a rule through the data callback.
    VKM::TextInfo label;
    label.nX = 20;
    label.nY = 20;
    label.nFontSize = 16;
    label.strText = W32_WIDE("Gate");
    label.clrText = RGB(255, 255, 255);
    label.bShow = true;
    EXPECT_EQ(app.component->EnableTextOverlay(7, true), 0);
    EXPECT_EQ(app.component->SetTextOverlay(7, &label), 0);
    // The x of 4096 on the scale of 8192 puts this vertical rule at column 100 of 200, well away
    // from the label on the left.
    std::string rule =
        R"({"VideoAnalyseRule": [{"Name": "", "Class": "CrossLineDetection", "Config": {"DetectLine": [[4096, 0], [4096, 8192]]}}]})";
    // The 5 is the same data kind the drawing scenario uses for its rule. The length leaves out
    // the terminating null, and the binding from the signal goes in the last argument.
    app.data(rule.data(), 5, int(rule.size()), 0, nullptr, app.binding);

    Frame after;
    ASSERT_TRUE(PushFrame(h, 200, 100, 1, after));
    int white = 0;
    for (int y = 15; y < 50; ++y)
        for (int x = 15; x < 80; ++x) white += after.rgb(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 10) << "the label";
    // Row 80 is below the area searched for the label, so only the rule can colour these columns.
    int rule_columns = 0;
    for (int x = 95; x <= 105; ++x) rule_columns += after.rgb(x, 80) != kFill;
    EXPECT_GT(rule_columns, 0) << "the rule down the middle";
    EXPECT_EQ(after.rgb(150, 80), kFill);

    // The check before the teardown shows that the signal was not sent early, and the one after it
    // that teardown does not return until the handler has run.
    EXPECT_EQ(app.closing, nullptr);
    gst_harness_teardown(h);
    EXPECT_EQ(app.closing, app.component) << "told before the port closed";
}

// An application that feeds the port from a thread of its own while frames are drawn, and stops
// that thread when it hears the port is closing, as the client's rule wants.
struct FeedingApplication {
    VKM::IOlvaneComponent* component = nullptr;
    VKM::PortBinding* binding = nullptr;
    VKM::DataCallback data = nullptr;
    // The feeder thread and the test thread both use these two, hence the atomics. The plain
    // pointers above need none because they are written before the thread starts.
    std::atomic<bool> stop{false};
    std::atomic<int> fed{0};
    std::thread feeder;

    static void OnOpened(GstElement*, gpointer c, gpointer b, gpointer f, gpointer user) {
        auto* app = static_cast<FeedingApplication*>(user);
        app->component = static_cast<VKM::IOlvaneComponent*>(c);
        app->binding = static_cast<VKM::PortBinding*>(b);
        app->data = reinterpret_cast<VKM::DataCallback>(f);
        // The thread is started last, once the three pointers are stored, so it sees them without
        // a lock.
        app->feeder = std::thread([app] {
            VKM::TextInfo label;
            label.nX = 10;
            label.nY = 10;
            label.nFontSize = 12;
            label.clrText = RGB(255, 255, 255);
            label.bShow = true;
            // The test leaves the element's port property alone, so the feeder uses port 1, the
            // element's default.
            app->component->EnableTextOverlay(1, true);
            // There is no pause in this loop, so label and rule changes land at arbitrary moments
            // of the drawing. Switching between two texts makes each pass a real change of state.
            for (int i = 0; !app->stop; ++i) {
                label.strText = i % 2 ? W32_WIDE("Gate") : W32_WIDE("Lane");
                app->component->SetTextOverlay(1, &label);
                std::string rule =
                    R"({"VideoAnalyseRule": [{"Name": "", "Class": "CrossLineDetection", "Config": {"DetectLine": [[0, )" +
                    std::to_string(i % 8192) + R"(], [8192, 4096]]}}]})";
                app->data(rule.data(), 5, int(rule.size()), 0, nullptr, app->binding);
                // The count goes up only after both feeds have returned, so a value above 0 means
                // a label and a rule have already been set.
                ++app->fed;
            }
        });
    }
    // Joining inside the handler holds up the closing of the port until the feeder's last call has
    // returned. Setting the flag alone would let a call still in progress overlap with the close.
    static void OnClosing(GstElement*, gpointer, gpointer user) {
        auto* app = static_cast<FeedingApplication*>(user);
        app->stop = true;
        if (app->feeder.joinable()) app->feeder.join();
    }
};

TEST(OverlayElement, AnApplicationFeedsTheComponentFromItsOwnThreadWhileFramesAreDrawn) {
    GstElement* element = gst_element_factory_make("olvaneoverlay", nullptr);
    ASSERT_NE(element, nullptr);
    FeedingApplication app;
    g_signal_connect(element, "port-opened", G_CALLBACK(FeedingApplication::OnOpened), &app);
    g_signal_connect(element, "port-closing", G_CALLBACK(FeedingApplication::OnClosing), &app);
    GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
    gst_object_unref(element);
    gst_harness_set_src_caps_str(h, Caps("BGRx", 160, 120).c_str());
    Frame first;
    ASSERT_TRUE(PushFrame(h, 160, 120, 0, first));  // opens the port and starts the feeder
    // The wait is limited to 10000 sleeps of 1 ms, about ten seconds or a little more. If the
    // feeder never gets going, the test carries on and fails on the count at its end.
    for (int wait = 0; app.fed == 0 && wait < 10000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int drawn = 0;
    for (int i = 1; i < 200 && !HasFailure(); ++i) {
        Frame f;
        ASSERT_TRUE(PushFrame(h, 160, 120, i, f));
        for (int y = 5; y < 30; ++y)
            for (int x = 5; x < 60; ++x)
                if (f.rgb(x, y) == 0xFFFFFFu) {
                    // This counts frames, not pixels: setting y to 30 ends the outer loop as well,
                    // so a frame adds at most one.
                    ++drawn;
                    y = 30;
                    break;
                }
    }
    gst_harness_teardown(h);
    // The flag is read before the fallback below can set it, otherwise the test could not tell who
    // stopped the feeder.
    const bool stoppedByElement = app.stop;
    // A std::thread that is still joinable when destroyed ends the whole program, so the thread is
    // joined here even when the expectation below is about to fail.
    if (app.feeder.joinable()) {  // the element never said the port was closing
        app.stop = true;
        app.feeder.join();
    }
    EXPECT_TRUE(stoppedByElement) << "the feeder was told to stop before the port closed";
    EXPECT_GT(app.fed.load(), 0);
    EXPECT_GT(drawn, 0) << "frames show the label the thread set";
}

// The frame numbers the engine is asked to draw, from its trace.
std::vector<int> g_drawnFrames;
// Other trace lines are skipped, including ones that carry a frame number for a different call.
// The 8 is the length of the key with its quotes and colon, so a line with "frame":26 gives 26,
// and atoi stops at the first character that is not a digit.
void OnTrace(const char* szLine, void*) {
    const std::string line = szLine ? szLine : "";
    const size_t at = line.find("\"frame\":");
    if (line.find("\"call\":\"DrawFrame\"") != std::string::npos && at != std::string::npos)
        g_drawnFrames.push_back(std::atoi(line.c_str() + at + 8));
}

TEST(OverlayElement, FrameNumbersComeFromTheBuffersTimesFromOne) {
    // The number is the buffer's time multiplied by the rate, plus 1: one second at 25/1 gives 26
    // and at 10/1 gives 11. With no time on the buffers they are simply counted.
    struct Case {
        const char* what;
        const char* framerate;  // of the caps
        const char* props;
        bool stamped;  // buffers carry times 0 s, 1 s, 2 s
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"the caps' rate", "25/1", "", true, {1, 26, 51}},
        {"the fps property when the caps carry none", "0/1", "fps=10/1", true, {1, 11, 21}},
        {"counted when buffers carry no time", "25/1", "", false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GstHarness* h = NewHarness(c.props);
        gst_harness_set_src_caps_str(
            h, (std::string("video/x-raw,format=BGRx,width=32,height=24,framerate=") + c.framerate).c_str());
        // The list is global and shared by the cases, so it is emptied before the trace is
        // switched on for this one.
        g_drawnFrames.clear();
        QltSetTrace(&OnTrace, nullptr);
        for (int i = 0; i < 3; ++i) {
            GstBuffer* buffer = FilledBuffer(32, 24, 0);
            // This replaces the time FilledBuffer set, which would be 0 for all three buffers.
            GST_BUFFER_PTS(buffer) = c.stamped ? GstClockTime(i) * GST_SECOND : GST_CLOCK_TIME_NONE;
            ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
            gst_buffer_unref(gst_harness_pull(h));
        }
        // The trace is taken off before the list is compared and the element torn down, so nothing
        // is added to it afterwards.
        QltSetTrace(nullptr, nullptr);
        EXPECT_EQ(g_drawnFrames, c.expected);
        gst_harness_teardown(h);
    }
}

TEST(OverlayElement, TwoElementsDrawTwoPortsOnTheSameFrames) {
    std::string second = kDrawingScenario;
    // The loop ends because the replacement no longer matches the search text. The 9 is the length
    // of that text, quotes and space included.
    for (size_t at; (at = second.find("\"port\": 1")) != std::string::npos;)
        second.replace(at, 9, "\"port\": 2");
    // Another colour and another row, y = 30 instead of 10, let the two outlines be told apart on
    // the same frame. The lengths 7 and 20 are those of the texts being replaced.
    second.replace(second.find("#FF0000"), 7, "#00FF00");
    second.replace(second.find("[[10, 10], [60, 10]]"), 20, "[[10, 30], [60, 30]]");
    ScenarioFile one(kDrawingScenario), two(second);
    GstHarness* h = gst_harness_new_parse(
        ("olvaneoverlay port=1 scenario=" + one.path() + " ! olvaneoverlay port=2 scenario=" + two.path())
            .c_str());
    gst_harness_set_src_caps_str(h, Caps("BGRx", 100, 100).c_str());
    // The second element receives the frames the first has drawn on, so finding both colours shows
    // that it kept the first one's drawing.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Frame f;
        ASSERT_TRUE(PushFrame(h, 100, 100, i, f));
        EXPECT_EQ(f.rgb(30, 10), 0xFF0000u) << "port 1";
        EXPECT_EQ(f.rgb(30, 30), 0x00FF00u) << "port 2";
    }
    gst_harness_teardown(h);  // the first element's engine start-up ends while the second's goes on
}

// The engine knows a port by its number alone: a second element on a port in use is refused at
// its start with an error naming the port, in the same pipeline or another, and the first goes
// on drawing the engine's overlays; an element on another port starts and stops beside it.
TEST(OverlayElement, ASecondElementOnAPortInUseIsRefusedAndTheFirstDrawsOn) {
    ScenarioFile scenario(kDrawingScenario);
    GstHarness* first = NewHarness("port=1 scenario=" + scenario.path());
    gst_harness_set_src_caps_str(first, Caps("BGRx", 100, 100).c_str());
    // The index is shared by all the calls of the lambda below, so the first element sees times
    // that keep rising by one frame however often it is called.
    int index = 0;
    const auto firstDrawsBoth = [&] {
        Frame f;
        ASSERT_TRUE(PushFrame(first, 100, 100, index++, f));
        EXPECT_EQ(f.rgb(30, 10), 0xFF0000u) << "the component's outline";
        int ruleRows = 0;
        // Row 50 is the middle of 100, searched with three rows on either side. Column 75 is past
        // the end of the outline at x = 60.
        for (int y = 47; y <= 53; ++y) ruleRows += f.rgb(75, y) != kFill;
        EXPECT_GT(ruleRows, 0) << "the engine's rule line";
    };
    firstDrawsBoth();

    // Each pipeline plays to its end or its error; without the refusal, the one on port 1 would
    // open the engine's port afresh and close it for the first element when it stops.
    const struct {
        const char* what;
        const char* elements;
        // The trailing space keeps the search from also matching a longer number, as "port 1"
        // would in "port 12".
        const char* port;
    } clashes[] = {{"two elements in one pipeline", "olvaneoverlay port=2 ! olvaneoverlay port=2", "port 2 "},
                   {"an element in another pipeline", "olvaneoverlay port=1", "port 1 "}};
    for (const auto& c : clashes) {
        SCOPED_TRACE(c.what);
        // Three buffers and then the end of the stream: if the second element were accepted, the
        // pipeline would finish by itself and the wait below would return the end message instead
        // of hanging.
        GstElement* pipeline = gst_parse_launch(
            (std::string("videotestsrc num-buffers=3 ! video/x-raw,format=BGRx,width=100,height=100 ! ") +
             c.elements + " ! fakesink")
                .c_str(),
            nullptr);
        ASSERT_NE(pipeline, nullptr);
        GstBus* bus = gst_element_get_bus(pipeline);
        // The result of the state change is not checked, because a refused element makes it fail.
        // The error on the bus is what counts.
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstMessage* end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        ASSERT_NE(end, nullptr);
        std::string error;
        // When the stream ended normally the text stays empty, and both searches below then fail.
        if (GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(end, &e, nullptr);
            error = e ? e->message : "";
            g_clear_error(&e);
        }
        gst_message_unref(end);
        EXPECT_NE(error.find(c.port), std::string::npos) << error;
        EXPECT_NE(error.find("another olvaneoverlay element"), std::string::npos) << error;
        // A pipeline has to be back in the NULL state before its last reference is dropped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        // Drawing again after the clash has been cleaned up shows that the refused element did not
        // close or reset the port it was denied.
        firstDrawsBoth();
    }

    // The first element draws both while its neighbour is running and after it has stopped, so a
    // start or a stop that disturbed shared engine state would show. Twenty rounds also show that
    // port 3 is released each time.
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        GstHarness* beside = NewHarness("port=3");
        gst_harness_set_src_caps_str(beside, Caps("BGRx", 32, 24).c_str());
        Frame f;
        ASSERT_TRUE(PushFrame(beside, 32, 24, 0, f));
        firstDrawsBoth();
        gst_harness_teardown(beside);
        firstDrawsBoth();
    }
    gst_harness_teardown(first);
    GstHarness* again = NewHarness("port=1");
    gst_harness_set_src_caps_str(again, Caps("BGRx", 32, 24).c_str());
    Frame f;
    EXPECT_TRUE(PushFrame(again, 32, 24, 0, f)) << "the port is free once its element stopped";
    gst_harness_teardown(again);
}

TEST(OverlayElement, RefusesCapsItCannotDrawOn) {
    // The first two are refused for their format. The third has a format the element accepts and
    // is refused for its width.
    for (const char* caps : {"video/x-raw,format=GRAY8,width=64,height=48,framerate=25/1",
                             "video/x-raw,format=v210,width=64,height=48,framerate=25/1",
                             "video/x-raw,format=BGRx,width=16385,height=8,framerate=25/1"}) {
        SCOPED_TRACE(caps);
        GstHarness* h = NewHarness("");
        gst_harness_set_src_caps_str(h, caps);
        // The contents and size of the buffer do not matter here, because the refusal comes from
        // the caps.
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64 * 48 * 4, nullptr);
        EXPECT_EQ(gst_harness_push(h, buffer), GST_FLOW_NOT_NEGOTIATED);
        gst_harness_teardown(h);
    }
    // A buffer shorter than its caps say is passed on untouched (the video filter warns), never
    // drawn past its end.
    ScenarioFile scenario(kDrawingScenario);
    GstHarness* h = NewHarness("scenario=" + scenario.path());
    gst_harness_set_src_caps_str(h, Caps("BGRx", 64, 48).c_str());
    // The caps ask for 64 * 48 * 4 = 12288 bytes and this holds 12032, exactly one row too few.
    const std::vector<uint8_t> bytes(64 * 47 * 4, 0x5A);
    ASSERT_EQ(gst_harness_push(h, gst_buffer_new_memdup(bytes.data(), bytes.size())), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(gst_buffer_memcmp(out, 0, bytes.data(), bytes.size()), 0);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}

TEST(OverlayElement, AScenarioErrorIsAnElementErrorNamingFileAndLine) {
    struct Case {
        const char* what;
        const char* text;  // null: the scenario file is missing; empty: its folder is named
        const char* message;
        bool at_start;  // found when the element starts, not when a frame is drawn
    };
    const Case cases[] = {
        {"a bad line",
         "# comment\n{\"step\": \"open\", \"port\": 1, \"width\": 64, \"height\": 48}\n{\"step\": "
         "\"rendr\"}\n",
         ":3: ", true},
        {"a missing file", nullptr, ": cannot be read: No such file or directory", true},
        {"a folder", "", ": is a folder, not a scenario file", true},
        {"an answer other than expected",
         "{\"step\": \"open\", \"port\": 1, \"width\": 64, \"height\": 48}\n"
         "{\"step\": \"call\", \"op\": \"GetDataKind\", \"port\": 1, \"expect\": 99}\n"
         "{\"step\": \"render\", \"port\": 1}\n",
         ":2: GetDataKind answered 0, expected 99", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioFile scenario(c.text ? c.text : "");
        const std::string folder = fs::path(scenario.path()).parent_path().string();
        // The three forms of text select the path: null gives a name that was not created, an
        // empty text gives the folder itself, and other texts give the file just written.
        const std::string path = !c.text ? scenario.path() + ".missing" : *c.text ? scenario.path() : folder;
        GstElement* element = gst_element_factory_make("olvaneoverlay", nullptr);
        ASSERT_NE(element, nullptr);
        g_object_set(element, "scenario", path.c_str(), nullptr);
        // An element outside a pipeline has no bus of its own, so the test supplies one, and does
        // so before the start so that errors from starting are caught. The element takes its own
        // reference, and the test drops its own at the end.
        GstBus* bus = gst_bus_new();
        gst_element_set_bus(element, bus);
        std::string message;
        if (c.at_start) {
            // No harness is used for these cases, since the error appears in the state change
            // itself, before there is any data to push.
            EXPECT_EQ(gst_element_set_state(element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
            message = TakeError(bus);
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        } else {
            GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
            gst_object_unref(element);  // the harness holds it
            gst_harness_set_src_caps_str(h, Caps("BGRx", 64, 48).c_str());
            Frame f;
            GstFlowReturn flow = GST_FLOW_OK;
            // The flow value is fetched as well, because PushFrame also returns false when no
            // buffer comes out, and only GST_FLOW_ERROR shows that the element stopped the stream.
            EXPECT_FALSE(PushFrame(h, 64, 48, 0, f, &flow));
            EXPECT_EQ(flow, GST_FLOW_ERROR);
            message = TakeError(bus);
            gst_harness_teardown(h);
        }
        // Searching backwards from position 0 can match only at the very start, so this requires
        // the message to begin with the path.
        EXPECT_EQ(message.rfind(path, 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        gst_object_unref(bus);
    }
}

TEST(OverlayElement, AScenarioWithNoStepForThePortIsAWarningOnTheBus) {
    ScenarioFile scenario(kDrawingScenario);  // port 1 only
    GstElement* element = gst_element_factory_make("olvaneoverlay", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "port", 2, "scenario", scenario.path().c_str(), nullptr);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
    gst_object_unref(element);
    gst_harness_set_src_caps_str(h, Caps("BGRx", 64, 48).c_str());
    Frame f;
    ASSERT_TRUE(PushFrame(h, 64, 48, 0, f)) << "the stream goes on";
    // The warning is taken before TakeError is called, since that would discard it while looking
    // for an error.
    GstMessage* warning = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
    ASSERT_NE(warning, nullptr);
    GError* error = nullptr;
    gst_message_parse_warning(warning, &error, nullptr);
    const std::string text = error ? error->message : "";
    g_clear_error(&error);
    gst_message_unref(warning);
    EXPECT_NE(text.find(scenario.path() + ": no step for port 2"), std::string::npos) << text;
    EXPECT_EQ(TakeError(bus), "");
    gst_harness_teardown(h);
    gst_object_unref(bus);
}

TEST(OverlayElement, SilentFramesPassAsTheyCameWhileTheScenarioGoesOn) {
    ScenarioFile scenario(
        R"({"step": "open", "port": 1, "width": 100, "height": 100}
{"step": "call", "op": "EnableLineOverlay", "port": 1, "enable": true}
{"step": "call", "op": "SetLineOverlay", "port": 1, "lines": [{"color": "#FF0000", "width": 1, "points": [[10, 10], [60, 10]]}]}
{"step": "render", "port": 1}
{"step": "call", "op": "SetLineOverlay", "port": 1, "lines": [{"color": "#00FF00", "width": 1, "points": [[10, 10], [60, 10]]}]}
{"step": "render", "port": 1}
)");
    // The red line belongs to the first render step and the green one to the second, so the colour
    // of the first visible frame tells whether the scenario moved on during the silent one.
    GstHarness* h = NewHarness("silent=true scenario=" + scenario.path());
    gst_harness_set_src_caps_str(h, Caps("BGRx", 100, 100).c_str());
    Frame silent, drawn;
    ASSERT_TRUE(PushFrame(h, 100, 100, 0, silent));
    int touched = 0;
    // The whole pixel is compared, top byte included, so even making the padding opaque would
    // count as a change.
    for (uint32_t px : silent.pixels) touched += px != (kFill | uint32_t(kAlpha) << 24);
    EXPECT_EQ(touched, 0) << "nothing drawn, not even the padding";
    g_object_set(gst_harness_find_element(h, "olvaneoverlay"), "silent", FALSE, nullptr);
    ASSERT_TRUE(PushFrame(h, 100, 100, 1, drawn));
    EXPECT_EQ(drawn.rgb(30, 10), 0x00FF00u) << "the silent frame took the first render step";
    gst_harness_teardown(h);
}

TEST(OverlayElement, AThousandStartStopCyclesLeaveNothingBehind) {
    ScenarioFile scenario(kDrawingScenario);
    // The counts are taken as a starting point, not assumed to be zero, since other objects may
    // already be alive in this process.
    const int pens = HostGetLiveObjectCount(GdiCreateKind::Pen);
    const int fonts = HostGetLiveObjectCount(GdiCreateKind::Font);
    const int bitmaps = HostGetLiveObjectCount(GdiCreateKind::Bitmap);
    for (int i = 0; i < 1000; ++i) {
        GstHarness* h = NewHarness("scenario=" + scenario.path());
        // The two formats alternate so that both are covered. The frame is small to keep a
        // thousand cycles quick, yet the outline at y = 10 still crosses it, and pixel (20, 10)
        // proves that each cycle really drew.
        gst_harness_set_src_caps_str(h, Caps(i % 2 ? "BGRA" : "BGRx", 32, 24).c_str());
        Frame f;
        ASSERT_TRUE(PushFrame(h, 32, 24, 0, f)) << "cycle " << i;
        ASSERT_EQ(f.rgb(20, 10), 0xFF0000u) << "cycle " << i;
        gst_harness_teardown(h);
    }
    // The last harness has been torn down by now, so a count above its starting value means that
    // some cycle left an object behind.
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Pen), pens);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Font), fonts);
    EXPECT_EQ(HostGetLiveObjectCount(GdiCreateKind::Bitmap), bitmaps);
}

TEST(OverlayElement, AFrameWithNoSurfaceOverItPassesUndrawnAndTheStreamGoesOn) {
    ScenarioFile scenario(kDrawingScenario);
    GstElement* element = gst_element_factory_make("olvaneoverlay", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "scenario", scenario.path().c_str(), nullptr);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
    gst_object_unref(element);
    gst_harness_set_src_caps_str(h, Caps("BGRx", 64, 48).c_str());
    // The failure is requested just before the first push, and the two frames after it show both
    // sides: the first passes without drawing, and the second has its surface and is drawn on.
    HostFailNextCreate(GdiCreateKind::Bitmap);
    Frame undrawn, drawn;
    // The push is expected to succeed even though nothing could be drawn, because the element
    // reports this as a warning and not as a flow error.
    ASSERT_TRUE(PushFrame(h, 64, 48, 0, undrawn));
    ASSERT_TRUE(PushFrame(h, 64, 48, 1, drawn));
    HostFailNextCreate(GdiCreateKind::Bitmap, 0);
    // Both checks read the same pixel of the outline, so the second proves that the first was
    // looking in the right place.
    EXPECT_EQ(undrawn.rgb(30, 10), kFill);
    EXPECT_EQ(drawn.rgb(30, 10), 0xFF0000u);
    GstMessage* warning = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
    EXPECT_NE(warning, nullptr);
    if (warning) gst_message_unref(warning);
    EXPECT_EQ(TakeError(bus), "");
    gst_harness_teardown(h);
    gst_object_unref(bus);
}

}  // namespace
