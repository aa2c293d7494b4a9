// olvane-replay with video: a clip made here lies under the overlays, and the frames written
// as a video decode again to the frames drawn.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "HostileIcons.h"
#include "support/DrawLogQuery.h"

namespace fs = std::filesystem;

namespace {

// Both the clip's source and the colour checks use this one value. As channels it is red 32, green
// 96, blue 160.
constexpr uint32_t kClipColour = 0x2060A0;  // 0xRRGGBB of every frame of the clip

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The tolerance applies to each channel separately and is inclusive, which leaves room for what
// lossy coding changes. For kClipColour with 24, red may be 8 to 56, green 72 to 120 and blue 136
// to 184.
bool Near(Rgb c, uint32_t rgb, int tolerance) {
    return std::abs(c.r - int(rgb >> 16 & 0xFF)) <= tolerance &&
           std::abs(c.g - int(rgb >> 8 & 0xFF)) <= tolerance && std::abs(c.b - int(rgb & 0xFF)) <= tolerance;
}

// A video decoded: its frames' size, and per frame the colour at the points asked for.
struct Decoded {
    // Set only when the pipeline cannot be built. A stream that breaks off while decoding shows up
    // as too few frames, so callers check the frame count as well.
    std::string error;
    // Taken from the last frame that could be mapped; both stay 0 if there was none.
    int width = 0, height = 0;
    // frames[i][k] is the colour of frame i at the k-th point passed to Decode.
    std::vector<std::vector<Rgb>> frames;
};

// Blocks until the pipeline ends, fails or has run for 60 seconds. Only a regular end of stream
// gives true; otherwise error names the pipeline or the parser's complaint.
bool RunPipeline(const std::string& description, std::string& error) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    // gst_parse_launch can hand back a pipeline together with an error, so either sign counts as
    // failure and both objects are released.
    if (!pipeline || parseError) {
        // The message is copied into the string here, before g_clear_error frees it.
        error = parseError ? parseError->message : "cannot build " + description;
        g_clear_error(&parseError);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Null after the timeout. Waiting for end of stream matters for MP4: the muxer completes the
    // file only then, and stopping earlier would leave one that does not play.
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (!ok) error = msg ? "error in " + description : "no end of " + description;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    // GStreamer requires an element to be back in the NULL state before its last reference goes.
    // This also makes filesink close the file, so the caller can open it at once.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// A camera-like clip: frames of one colour, H.264 in MP4.
bool MakeClip(const fs::path& path, int frames, std::string& error) {
    // foreground-color is ARGB, so full alpha is added in the top byte and the sum is passed in
    // decimal: 0xFF2060A0 becomes 4280311968. The path goes into the description unquoted and so
    // must hold no spaces. At 96 x 64 the clip differs in size and shape from the 160 x 120
    // windows of the scenarios.
    return RunPipeline(
        "videotestsrc pattern=solid-color foreground-color=" + std::to_string(0xFF000000u | kClipColour) +
            " num-buffers=" + std::to_string(frames) +
            " ! video/x-raw,width=96,height=64,framerate=25/1 ! videoconvert ! x264enc ! mp4mux ! "
            "filesink location=" +
            path.string(),
        error);
}

// Points are (x, y) in pixels of the decoded video and must lie inside its frames, as the pixel
// address is computed from them directly.
Decoded Decode(const fs::path& path, const std::vector<std::pair<int, int>>& points) {
    Decoded d;
    GError* parseError = nullptr;
    // BGRx fixes the layout to four bytes a pixel, which the sampling below relies on. With
    // sync=false frames arrive as fast as they decode, not at the pace of the clock.
    GstElement* pipeline = gst_parse_launch(
        ("filesrc location=" + path.string() +
         " ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false")
            .c_str(),
        &parseError);
    if (!pipeline || parseError) {
        d.error = parseError ? parseError->message : "cannot build a decoder";
        g_clear_error(&parseError);
        if (pipeline) gst_object_unref(pipeline);
        return d;
    }
    // This returns a reference of its own, released after the loop separately from the pipeline's.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Each call blocks until a frame is ready and gives null at the end of the stream, which ends
    // the loop.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            d.width = GST_VIDEO_FRAME_WIDTH(&frame);
            d.height = GST_VIDEO_FRAME_HEIGHT(&frame);
            const auto* bits = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            std::vector<Rgb> at;
            for (auto [x, y] : points) {
                // Rows are stepped by the stride, because a row may be padded beyond width * 4.
                // With a stride of 640, point (80, 20) lies at 20 * 640 + 80 * 4 = 13120.
                const uint8_t* p = bits + ptrdiff_t(y) * stride + x * 4;
                // The bytes are stored blue, green, red, unused, so red is at index 2.
                at.push_back(Rgb{p[2], p[1], p[0]});
            }
            d.frames.push_back(std::move(at));
            gst_video_frame_unmap(&frame);
        }
        // The sample belongs to the caller and is released even if its frame could not be mapped.
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return d;
}

// Each test writes its inputs into m_dir, starts the tool as a separate process and judges it from
// outside: by exit status, standard error, the files it leaves and, through Decode, the pixels of
// its videos.
class ReplayVideoTest : public testing::Test {
protected:
    // The test process itself uses GStreamer to make clips and decode results, so it must be
    // initialised before the first test.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    // A fatal failure here keeps the test body from running, so no test writes to an empty path.
    void SetUp() override { ASSERT_FALSE(m_temp.path().empty()); }

    fs::path Write(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before the tool reads it.
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return m_dir / name;
    }

    // Runs the tool; answers its exit status and leaves standard error in m_err, and the most
    // memory it held resident in pMaxKiB.
    int Run(const std::string& args, const std::string& env = "", long* pMaxKiB = nullptr) {
        const fs::path err = m_dir / "stderr.txt";
        // The command goes through a shell: env is put in front as assignments, and callers must
        // quote the paths in args themselves. The error file is overwritten on each run, so m_err
        // holds the latest run only.
        const std::string cmd =
            env + " '" + OLVANE_REPLAY_PATH + "' " + args + " </dev/null >/dev/null 2>'" + err.string() + "'";
        int raw = -1;
        // Forking by hand allows wait4, which reports the resource use of this one child,
        // including the children it has waited for itself.
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            // Reached only if the shell could not be started. _exit skips the exit handlers and
            // stream buffers copied from the test process.
            _exit(127);
        }
        struct rusage usage {};
        // A raw status of -1 does not count as a normal exit in WIFEXITED, so a failed fork or
        // wait makes Run answer -1.
        if (pid < 0 || wait4(pid, &raw, 0, &usage) != pid) raw = -1;
        // Linux gives ru_maxrss in KiB, hence the parameter's name.
        if (pMaxKiB) *pMaxKiB = usage.ru_maxrss;
        std::ifstream in(err);
        std::ostringstream s;
        s << in.rdbuf();
        m_err = s.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    rec::TempDir m_temp{"video"};
    // Initialised from m_temp, so it has to stay declared after it.
    const fs::path m_dir = m_temp.path();
    std::string m_err;
};

// Port P (from 1) at 160 x 120: a red outline along y = 20 from x = 20 to 140, then `frames`.
std::string Scenario(int ports, int frames) {
    std::string text;
    for (int p = 1; p <= ports; ++p) {
        const std::string port = std::to_string(p);
        // Each step is a JSON object on a line of its own, so a test can append further steps to
        // the text, as the resize test does.
        text += R"({"step": "open", "port": )" + port +
                R"(, "width": 160, "height": 120, "fps": 25})"
                "\n";
        text += R"({"step": "call", "op": "EnableLineOverlay", "port": )" + port +
                R"(, "enable": true})"
                "\n";
        text += R"({"step": "call", "op": "SetLineOverlay", "port": )" + port +
                R"(, "lines": [{"color": "#FF0000", "width": 3, "points": [[20, 20], [140, 20]]}]})"
                "\n";
        // Port p renders frames * p frames, so ports differ in length: Scenario(2, 3) gives 3
        // frames on port 1 and 6 on port 2, and swapped videos would show.
        text +=
            R"({"step": "render", "port": )" + port + R"(, "frames": )" + std::to_string(frames * p) + "}\n";
    }
    return text;
}

TEST_F(ReplayVideoTest, AClipUnderTheOverlaysIsWrittenInEveryContainer) {
    std::string error;
    const fs::path clip = m_dir / "cam.mp4";
    ASSERT_TRUE(MakeClip(clip, 5, error)) << error;  // shorter than the replay: its last frame stays
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 12));
    for (const char* ext : {".mp4", ".mkv", ".webm"}) {
        SCOPED_TRACE(ext);
        const fs::path out = m_dir / (std::string("out") + ext);
        ASSERT_EQ(Run("'" + scenario.string() + "' --video-in '" + clip.string() + "' --video-out '" +
                      out.string() + "'"),
                  0)
            << m_err;
        // (80, 20) is the middle of the outline; (80, 80) is well clear of it and shows what lies
        // beneath.
        const Decoded d = Decode(out, {{80, 20}, {80, 80}});
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_EQ(d.width, 160);
        EXPECT_EQ(d.height, 120);
        ASSERT_EQ(d.frames.size(), 12u);
        for (size_t i = 0; i < d.frames.size(); ++i) {
            SCOPED_TRACE(i);
            // The wide tolerance allows for the colour a line three pixels wide loses in lossy
            // coding. It still tells outline from clip: red must be at least 195, and the clip has
            // 32.
            EXPECT_TRUE(Near(d.frames[i][0], 0xFF0000, 60)) << "the outline";
            EXPECT_TRUE(Near(d.frames[i][1], kClipColour, 24)) << "the clip";
        }
    }
}

TEST_F(ReplayVideoTest, SeveralPortsWriteOneVideoEachWithTheirFrames) {
    const fs::path scenario = Write("scenario.jsonl", Scenario(2, 3));
    const fs::path png = m_dir / "frames";
    ASSERT_EQ(Run("'" + scenario.string() + "' --out '" + png.string() + "' --video-out '" +
                  (m_dir / "v.mkv").string() + "'"),
              0)
        << m_err;
    for (int port : {1, 2}) {
        SCOPED_TRACE(port);
        // With more than one port the tool puts the port number before the extension, so v.mkv
        // becomes v-1.mkv and v-2.mkv.
        const Decoded d = Decode(m_dir / ("v-" + std::to_string(port) + ".mkv"), {{80, 20}});
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_EQ(d.frames.size(), size_t(3 * port));
        for (const auto& f : d.frames) EXPECT_TRUE(Near(f[0], 0xFF0000, 60));
    }
    // Frame numbers start at 1 and have six digits, so this is the last of port 2's six frames.
    EXPECT_TRUE(fs::exists(png / "port2-000006.png")) << "PNG frames beside the video";
}

TEST_F(ReplayVideoTest, FramesAfterAResizeAreScaledToTheVideosSize) {
    std::string error;
    const fs::path clip = m_dir / "cam.mp4";
    ASSERT_TRUE(MakeClip(clip, 10, error)) << error;
    // Three frames at 160 x 120 are followed by three at 80 x 60, half the size each way, while
    // the video keeps the size it began with.
    const fs::path scenario =
        Write("scenario.jsonl", Scenario(1, 3) + R"({"step": "resize", "port": 1, "width": 80, "height": 60})"
                                                 "\n"
                                                 R"({"step": "render", "port": 1, "frames": 3})"
                                                 "\n");
    const fs::path out = m_dir / "out.mp4";
    ASSERT_EQ(Run("'" + scenario.string() + "' --video-in '" + clip.string() + "' --video-out '" +
                  out.string() + "'"),
              0)
        << m_err;
    // The outline along y = 20 of the small window lies along y = 40 of the video.
    const Decoded d = Decode(out, {{60, 20}, {60, 40}, {60, 100}});
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_EQ(d.width, 160);
    ASSERT_EQ(d.frames.size(), 6u);
    for (size_t i = 0; i < d.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const bool small = i >= 3;
        // Both heights are checked in every frame, so a line left behind at y = 20 fails as surely
        // as one missing at y = 40.
        EXPECT_EQ(Near(d.frames[i][0], 0xFF0000, 60), !small);
        EXPECT_EQ(Near(d.frames[i][1], 0xFF0000, 60), small);
        EXPECT_TRUE(Near(d.frames[i][2], kClipColour, 24)) << "the clip under the small window too";
    }
}

TEST_F(ReplayVideoTest, AVideoThatCannotBeWrittenFailsTheReplayWithItsReason) {
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 30));
    const fs::path out = m_dir / "full.mp4";
    fs::create_symlink("/dev/full", out);  // every write answers "no space left"
    // Status 1 stands for a run that failed on the way; unusable arguments give 2, as the test of
    // bad input and output expects.
    EXPECT_EQ(Run("'" + scenario.string() + "' --video-out '" + out.string() + "'"), 1);
    // The text ends after the colon, so the system's own wording of the reason is not pinned down.
    EXPECT_NE(m_err.find("cannot write " + out.string() + ": "), std::string::npos) << m_err;
    // One newline means one line: unlike for bad arguments, no usage line follows.
    EXPECT_EQ(std::count(m_err.begin(), m_err.end(), '\n'), 1) << m_err;
}

// Frames larger than the element draws on are refused with one line before anything decodes
// them (a still picture by its header); large frames within the limits are scaled to the window
// before conversion, with the decoder's threads over slices rather than frames. Either way the
// tool's memory is bounded: it took 3.5 GB for an 8K clip on 16 threads, and 3.4 GB for the PNG.
TEST_F(ReplayVideoTest, LargeInputFramesAreRefusedOrScaledInBoundedMemory) {
    // 7680 x 4320 stays below the limit of 16384 a side, so this clip has to be accepted and
    // scaled.
    const fs::path clip = m_dir / "8k.mp4";
    std::string error;
    ASSERT_TRUE(RunPipeline(
        "videotestsrc pattern=solid-color foreground-color=" + std::to_string(0xFF000000u | kClipColour) +
            " num-buffers=3 ! video/x-raw,width=7680,height=4320,framerate=25/1 ! "
            "x264enc speed-preset=ultrafast ! mp4mux ! filesink location=" +
            clip.string(),
        error))
        << error;
    const fs::path png = m_dir / "huge.png";
    // 60000 x 60000 is 3.6 billion pixels, 14.4 GB at four bytes each, so the 128 MiB allowed
    // below cannot hold the decoded picture.
    const hostile::Bytes bytes = hostile::BlackPng(60000, 60000);
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 3));
    // message is compared only where status is not 0, and maxMiB is a bound the run must stay
    // under.
    const struct {
        const char* what;
        fs::path input;
        int status;
        std::string message;
        long maxMiB;
    } cases[] = {
        {"an 8K clip, scaled", clip, 0, "", 1280},
        {"a PNG of 60000 x 60000, refused", png, 2,
         "cannot decode " + png.string() + ": its frames of 60000 x 60000 are larger than the 16384 a side",
         128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = m_dir / "out.mp4";
        // Both cases write to the same path. Without this the first case's video would still be
        // there when the second checks that none was made.
        fs::remove(out);
        long maxKiB = 0;
        EXPECT_EQ(Run("'" + scenario.string() + "' --video-in '" + c.input.string() + "' --video-out '" +
                          out.string() + "'",
                      "", &maxKiB),
                  c.status)
            << m_err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Sanitizer builds keep shadow memory and freed blocks aside: memory is judged in plain builds.
        EXPECT_LT(maxKiB / 1024, c.maxMiB) << "MiB resident at most";
#endif
        if (c.status != 0) {
            EXPECT_NE(m_err.find(c.message), std::string::npos) << m_err;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        const Decoded d = Decode(out, {{80, 100}});
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, 160);
        EXPECT_EQ(d.height, 120);
        ASSERT_EQ(d.frames.size(), 3u);
        // The point is far from the outline and the area is flat, so a tolerance of 12 is enough.
        for (const auto& f : d.frames) EXPECT_TRUE(Near(f[0], kClipColour, 12));
    }
}

TEST_F(ReplayVideoTest, BadVideoInputAndOutputStopBeforeAnythingIsWritten) {
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 2));
    // The name ends in .mp4, so the refusal has to come from the content.
    const fs::path text = Write("notes.mp4", "not a video\n");
    // A sound file that is valid in itself, to show that an input without a picture is refused
    // too.
    const fs::path tone = m_dir / "tone.wav";
    std::string error;
    ASSERT_TRUE(
        RunPipeline("audiotestsrc num-buffers=5 ! wavenc ! filesink location=" + tone.string(), error))
        << error;
    // As the system plugin path this folder offers GStreamer no plugins. The case also names a
    // registry file of its own, so the plugin list cached for the user is neither read nor
    // changed.
    const fs::path empty = m_dir / "no-plugins";
    fs::create_directories(empty);
    const fs::path out = m_dir / "out.mp4";
    // args is appended to the command line and env placed before it, both as shell text, so the
    // paths inside them carry their own quotes.
    struct Case {
        const char* what;
        std::string args, env, message;
    };
    const Case cases[] = {
        {"a missing input", "--video-in '" + (m_dir / "none.mp4").string() + "'", "",
         "cannot read " + (m_dir / "none.mp4").string() + ": No such file or directory"},
        {"a folder as input", "--video-in '" + m_dir.string() + "'", "",
         "cannot read " + m_dir.string() + ": it is a folder"},
        {"an input that does not decode", "--video-in '" + text.string() + "'", "",
         "cannot decode " + text.string()},
        {"an input with no video", "--video-in '" + tone.string() + "'", "",
         "cannot decode " + tone.string()},
        {"an output of no known container", "--video-out '" + (m_dir / "out.avi").string() + "'", "",
         "must end in .mp4, .mkv or .webm"},
        {"a missing encoder", "--video-out '" + out.string() + "'",
         "GST_PLUGIN_SYSTEM_PATH='" + empty.string() + "' GST_REGISTRY='" +
             (m_dir / "registry.bin").string() + "'",
         "the GStreamer element x264enc is missing (install gstreamer1.0-plugins-ugly)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path png = m_dir / "frames";
        // Frames are asked for in each case as well, to show that a bad video argument stops the
        // run before the first of them is drawn.
        EXPECT_EQ(Run("'" + scenario.string() + "' --out '" + png.string() + "' " + c.args, c.env), 2);
        EXPECT_NE(m_err.find(c.message), std::string::npos) << m_err;
        EXPECT_EQ(std::count(m_err.begin(), m_err.end(), '\n'), 2)
            << "one line and the usage line: " << m_err;
        EXPECT_FALSE(fs::exists(out));
        // The folder may have been created but must be empty. Existence is tested first because
        // is_empty throws for a missing path.
        EXPECT_TRUE(!fs::exists(png) || fs::is_empty(png)) << "no frame written";
    }
}

TEST_F(ReplayVideoTest, AVideoGoesIntoTheNewFramesFolder) {
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 2));
    // Not created here: the tool has to make the folder before it opens the video inside it.
    const fs::path out = m_dir / "new";
    ASSERT_EQ(Run("'" + scenario.string() + "' --out '" + out.string() + "' --video-out '" +
                  (out / "v.mp4").string() + "'"),
              0)
        << m_err;
    const Decoded d = Decode(out / "v.mp4", {{80, 20}});
    ASSERT_TRUE(d.error.empty()) << d.error;
    EXPECT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(fs::exists(out / "port1-000002.png"));
}

std::string ReadAll(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Interrupted mid-run, the tool ends as a finished run does with what it has drawn: every frame
// whole (no temporary file), the trace on a whole line, the sheet and the video written (the
// video that was there stays until the new one is whole), a summary that says so, and the
// status a shell gives a program the signal ended.
TEST_F(ReplayVideoTest, ASignalEndsTheRunCleanlyWithWhatWasDrawn) {
    // Long enough that the signal arrives while frames are still being drawn.
    const fs::path scenario = Write("scenario.jsonl", Scenario(1, 10000));
    // The statuses are 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    for (const auto& [sig, status, name] :
         {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        const fs::path run = m_dir / name, frames = run / "frames", video = run / "v.mp4";
        fs::create_directories(run);
        const std::string before = "an earlier video\n";
        std::ofstream(video, std::ios::binary) << before;
        const fs::path out = run / "stdout.txt", err = run / "stderr.txt";
        // Run is no use here, since it waits for the end and puts a shell in between. The tool is
        // executed directly so that pid is its own and the signal reaches it.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The redirected descriptors survive execl, so the tool's summary and errors land in
            // these files.
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            execl(OLVANE_REPLAY_PATH, OLVANE_REPLAY_PATH, scenario.c_str(), "--out", frames.c_str(),
                  "--sheet", (run / "sheet.png").c_str(), "--trace", (run / "trace.jsonl").c_str(),
                  "--video-out", video.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The folder may not exist yet and changes while it is read, so errors are taken as codes
        // instead of exceptions; a missing folder counts as 0.
        auto count = [&] {
            std::error_code ec;
            int n = 0;
            for (fs::directory_iterator it(frames, ec), end; !ec && it != end; it.increment(ec)) ++n;
            return n;
        };
        int raw = 0;
        bool ended = false;
        // Polls every 50 ms, at most 600 times or about 30 seconds, until ten files are there or
        // the tool has ended.
        for (int wait = 0; count() < 10 && wait < 600 && !ended; ++wait) {
            usleep(50 * 1000);
            ended = waitpid(pid, &raw, WNOHANG) == pid;
        }
        // If the loop has already collected the process, its pid is no longer the tool's to
        // signal, so the test must stop before kill.
        ASSERT_FALSE(ended) << "the run ended before the signal: " << ReadAll(err);
        ASSERT_GE(count(), 10) << "the run did not get going: " << ReadAll(err);
        EXPECT_EQ(ReadAll(video), before) << "the earlier video stays while the new one is written";
        kill(pid, sig);
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        // A shell would report 130 in either case; the raw status shows whether the tool caught
        // the signal and exited by itself.
        ASSERT_TRUE(WIFEXITED(raw)) << "ended by the signal itself, not by the tool";
        EXPECT_EQ(WEXITSTATUS(raw), status) << ReadAll(err);

        std::vector<std::string> left;
        long long written = 0;
        // directory_iterator does not descend, so the frames folder is listed separately from the
        // one holding it.
        for (const fs::path& dir : {run, frames})
            for (const auto& entry : fs::directory_iterator(dir)) {
                const std::string file = entry.path().filename().string();
                if (file.find(".tmp") != std::string::npos) left.push_back(file);
                // Adds 1 for each entry of the frames folder; the summary and the video are both
                // held to this count.
                written += dir == frames;
            }
        // The message is evaluated only when the check fails, and then left has a first element.
        EXPECT_TRUE(left.empty()) << left.front();
        const std::string summary = ReadAll(out);
        EXPECT_NE(summary.find(std::string("interrupted by ") + name), std::string::npos) << summary;
        EXPECT_NE(summary.find(std::to_string(written) + " written to"), std::string::npos) << summary;
        EXPECT_NE(summary.find("sheet " + (run / "sheet.png").string()), std::string::npos) << summary;
        // A PNG file starts with a byte that is not text, followed by these three letters.
        EXPECT_EQ(ReadAll(run / "sheet.png").substr(1, 3), "PNG");
        const std::string trace = ReadAll(run / "trace.jsonl");
        // Has to stop the test here, as back() may not be called on an empty string.
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n') << "the trace ends on a whole line";
        std::istringstream lines(trace);
        int broken = 0;
        // Counts lines that are not enclosed in braces, as a record cut short would be. The empty
        // check comes first because front and back need a character.
        for (std::string line; std::getline(lines, line);)
            broken += line.empty() || line.front() != '{' || line.back() != '}';
        EXPECT_EQ(broken, 0);
        const Decoded d = Decode(video, {{80, 20}});
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_EQ(d.frames.size(), size_t(written)) << "every frame drawn is in the video, which plays";
    }
}

}  // namespace
