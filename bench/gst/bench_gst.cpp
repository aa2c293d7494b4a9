// The olvaneoverlay element's cost per frame against the same frame drawn by olvane-replay.
// Both play one scenario: the sample's steps for port 1 (704 x 576) and then frames up to
// kFrames. The element draws each frame on a BGRx buffer pushed through it (GStreamer's test
// harness: push, draw in place, pull); the tool lays the still under each frame and draws it
// (no PNG written). One round is a whole run, set-up included, so both carry their start-up
// spread over the same frames.
//   BENCH|gst_element_frame_704x576|<us per frame>|us|olvane-replay frame|<us per frame>|<goal>
// And the element against GStreamer's textoverlay drawing as many lines of text, at 704 x 576
// and 1920 x 1080 (BGRx, in place).
// And the same port on the frames a decoder gives, I420 at 1920 x 1080: the element drawing on
// them itself, against the element on BGRx between a videoconvert pair.
//   BENCH|gst_element_i420_1920x1080|<us per frame>|us|BGRx with a videoconvert pair|<us>|<goal>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchTable.h"
#include "OverlayElement.h"
#include "Picture.h"
#include "Replayer.h"
#include "scenario/Scenario.h"

namespace {

constexpr int kWidth = 704, kHeight = 576;
constexpr int kFrames = 400;

// The sample's lines for port 1 and those that name no port, its icon paths made absolute, and
// frames added at the end up to kFrames.
std::string PortOneScenario() {
    const std::string samples = OLVANE_SAMPLES_DIR;
    std::ifstream in(samples + "/demo.jsonl");
    std::string line, out;
    int frames = 0;
    Json::CharReaderBuilder reader;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    while (std::getline(in, line)) {
        Json::Value v;
        std::string errors;
        std::istringstream one(line);
        if (line.empty() || line[0] == '#' || !Json::parseFromStream(reader, one, &v, &errors) ||
            !v.isObject())
            continue;
        if (v.isMember("port") && v["port"].asInt() != 1) continue;
        if (v.get("step", "").asString() == "render") frames += v.get("frames", 1).asInt();
        if (v.isMember("paths") && v["paths"].isArray())
            for (Json::Value& path : v["paths"]) path = samples + "/" + path.asString();
        out += Json::writeString(writer, v) + "\n";
    }
    out += R"({"step": "render", "port": 1, "frames": )" + std::to_string(kFrames - frames) + "}\n";
    return out;
}

struct Fixture {
    std::string strPath = std::string(OLVANE_BENCH_DIR) + "/port1.jsonl";
    scenario::Scenario scenario;
    replay::Picture background;

    Fixture() {
        const std::string text = PortOneScenario();
        std::ofstream(strPath) << text;
        scenario::ReadError error;
        if (!scenario::ReadScenario(text, "", scenario, error))
            std::fprintf(stderr, "bench_gst: line %d: %s\n", error.nLine, error.strMessage.c_str());
        if (!replay::LoadPicture(std::string(OLVANE_SAMPLES_DIR) + "/background.png", background))
            std::fprintf(stderr, "bench_gst: no background picture\n");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Pushes kFrames BGRx frames of w x h through a pipeline, each buffer drawn on in place.
void RunBgrx(benchmark::State& state, const std::string& pipeline, int w, int h) {
    const std::string caps = "video/x-raw,format=BGRx,width=" + std::to_string(w) +
                             ",height=" + std::to_string(h) + ",framerate=25/1";
    for (auto _ : state) {
        GstHarness* harness = gst_harness_new_parse(pipeline.c_str());
        gst_harness_set_src_caps_str(harness, caps.c_str());
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size_t(w) * h * 4, nullptr);
        for (int i = 0; i < kFrames && buffer; ++i) {
            // A fresh picture each frame, as a decoder writes one (and as the tool lays its still).
            gst_buffer_memset(buffer, 0, 0x40, size_t(w) * h * 4);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, 25);
            if (gst_harness_push(harness, buffer) != GST_FLOW_OK) {
                state.SkipWithError("the pipeline refused a frame");
                buffer = nullptr;
                break;
            }
            buffer = gst_harness_pull(harness);  // the same buffer, drawn on in place
        }
        if (buffer) gst_buffer_unref(buffer);
        gst_harness_teardown(harness);
    }
}

void BM_ElementRun(benchmark::State& state) {
    RunBgrx(state, "olvaneoverlay port=1 scenario=" + Shared().strPath, int(state.range(0)),
            int(state.range(1)));
}

// The lines of text the sample's port 1 shows at its busiest (the crowd total, the receipt's seven
// rows, rule, region and crowd labels, ids, the event and the component's own labels), counted on
// its frames; GStreamer's text overlay draws as many lines, each as long as a receipt row, at a
// size that scales with the frame as the engine's texts do. It renders its text once and blends
// it on every frame, as a text overlay keeps its rendered text.
constexpr int kTextLines = 23;

void BM_TextOverlayRun(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::string text;
    for (int i = 0; i < kTextLines; ++i)
        text += (i ? "\\n" : "") + std::string("Parking ticket 2 hours 4.00 ") + std::to_string(i);
    const int points = 13 * h / kHeight;
    RunBgrx(state,
            "textoverlay halignment=left valignment=top line-alignment=left font-desc=\"Sans " +
                std::to_string(points) + "\" text=\"" + text + "\"",
            w, h);
}
BENCHMARK(BM_TextOverlayRun)->Args({kWidth, kHeight})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementRun)->Args({kWidth, kHeight})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Pushes kBigFrames I420 frames through a pipeline and pulls each out.
constexpr int kBigWidth = 1920, kBigHeight = 1080, kBigFrames = 60;
void RunI420(benchmark::State& state, const std::string& pipeline) {
    const std::string caps = "video/x-raw,format=I420,width=" + std::to_string(kBigWidth) +
                             ",height=" + std::to_string(kBigHeight) + ",framerate=25/1";
    const size_t size = size_t(kBigWidth) * kBigHeight * 3 / 2;
    for (auto _ : state) {
        GstHarness* h = gst_harness_new_parse(pipeline.c_str());
        gst_harness_set_src_caps_str(h, caps.c_str());
        for (int i = 0; i < kBigFrames; ++i) {
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
            gst_buffer_memset(buffer, 0, 0x60, size);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, 25);
            if (gst_harness_push(h, buffer) != GST_FLOW_OK) {
                state.SkipWithError("the pipeline refused a frame");
                break;
            }
            gst_buffer_unref(gst_harness_pull(h));
        }
        gst_harness_teardown(h);
    }
}

void BM_ElementI420(benchmark::State& state) {
    RunI420(state, "olvaneoverlay port=1 scenario=" + Shared().strPath);
}
BENCHMARK(BM_ElementI420)->Unit(benchmark::kMillisecond);

void BM_ConvertedBgrxI420(benchmark::State& state) {
    RunI420(state, "videoconvert ! capsfilter caps=video/x-raw,format=BGRx ! olvaneoverlay port=1 scenario=" +
                       Shared().strPath + " ! videoconvert ! capsfilter caps=video/x-raw,format=I420");
}
BENCHMARK(BM_ConvertedBgrxI420)->Unit(benchmark::kMillisecond);

void BM_ToolRun(benchmark::State& state) {
    Fixture& f = Shared();
    replay::Options options;  // no --out: frames are drawn, nothing is written
    for (auto _ : state) {
        replay::Replayer replayer(options, f.background, false);
        scenario::ReadError error;
        if (!replayer.Run(f.scenario, error) || replayer.summary().nFramesRendered != kFrames) {
            state.SkipWithError("the replay failed");
            break;
        }
    }
}
BENCHMARK(BM_ToolRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    gst_init(nullptr, nullptr);
    if (!olvane_overlay_register(nullptr)) return 1;
    benchtable::Collector collector;
    if (!benchtable::Run(argc, argv, collector)) return 1;
    const double ours = collector.Seconds("BM_ElementRun/704/576"), peer = collector.Seconds("BM_ToolRun");
    // Drawing in place on the pipeline's buffer should cost no more than the tool's frame, which
    // also copies the still under it; the harness adds a little per buffer.
    if (ours >= 0 && peer >= 0)  // else filtered out on the command line
        std::printf("BENCH|gst_element_frame_%dx%d|%.1f|us|olvane-replay frame|%.1f|1.10\n", kWidth, kHeight,
                    ours / kFrames * 1e6, peer / kFrames * 1e6);
    // The sample's port 1 with its engine data on screen, against a text overlay of as many lines.
    for (const char* size : {"704/576", "1920/1080"}) {
        const double element = collector.Seconds(std::string("BM_ElementRun/") + size);
        const double text = collector.Seconds(std::string("BM_TextOverlayRun/") + size);
        std::string label = size;
        label[label.find('/')] = 'x';
        if (element >= 0 && text >= 0)
            std::printf(
                "BENCH|olvaneoverlay port 1 with engine data, %s|%.1f|us|textoverlay, %d lines|%.1f|1.50\n",
                label.c_str(), element / kFrames * 1e6, kTextLines, text / kFrames * 1e6);
    }
    // One conversion to the drawing layer and a blend of what was drawn, against two whole-frame
    // conversions.
    const double i420 = collector.Seconds("BM_ElementI420"), pair = collector.Seconds("BM_ConvertedBgrxI420");
    if (i420 >= 0 && pair >= 0)
        std::printf("BENCH|gst_element_i420_%dx%d|%.1f|us|BGRx with a videoconvert pair|%.1f|0.90\n",
                    kBigWidth, kBigHeight, i420 / kBigFrames * 1e6, pair / kBigFrames * 1e6);
    return 0;
}
