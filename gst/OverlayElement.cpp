#include "OverlayElement.h"

#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "OverlaySession.h"

GST_DEBUG_CATEGORY_STATIC(olvane_overlay_debug);
#define GST_CAT_DEFAULT olvane_overlay_debug

namespace {

constexpr int kDefaultPort = 1;
constexpr int kDefaultFpsN = 25;
constexpr int kDefaultFpsD = 1;
// The Win32 layer's surfaces hold at most 2^28 pixels; the sides stay within what caps allow.
constexpr gint64 kMaxFramePixels = gint64(1) << 28;

enum { PROP_0, PROP_PORT, PROP_SCENARIO, PROP_FPS, PROP_SILENT };
enum { SIGNAL_PORT_OPENED, SIGNAL_PORT_CLOSING, N_SIGNALS };
guint g_signals[N_SIGNALS];

// BGRx and BGRA are drawn on in place; the others (what decoders and cameras give) through a
// BGRx layer blended back. Sides beyond 16384 are refused here; the pixel count is checked when
// the caps arrive.
#define OLVANE_FORMATS                                                                                 \
    "{ BGRx, BGRA, RGBx, RGBA, xRGB, ARGB, xBGR, ABGR, RGB, BGR, I420, YV12, NV12, NV21, Y42B, Y444, " \
    "YUY2, UYVY, AYUV }"
#define OLVANE_CAPS                                      \
    "video/x-raw, format = (string) " OLVANE_FORMATS     \
    ", width = (int) [ 1, 16384 ], height = (int) [ 1, " \
    "16384 ], framerate = (fraction) [ 0/1, 2147483647/1 ]"

}  // namespace

struct GstOlvaneOverlay {
    GstVideoFilter parent;
    // Properties, read under the object lock; they take effect at the next start.
    gint port;
    gchar* scenario;
    gint fps_n, fps_d;
    gboolean silent;  // read on every frame: the one property that takes effect at once
    // Between start and stop, used by the streaming thread only.
    olvgst::OverlaySession* session;
    gint stream_fps_n, stream_fps_d;  // of the caps, or the fps property when they carry none
    guint64 frames_seen;
    gboolean warned_undrawn;
    // For formats not drawn on in place: the frame in BGRx, drawn on, then blended back where
    // drawn. Null for BGRx and BGRA.
    GstVideoConverter* to_layer;
    GstVideoInfo layer_info;
    GstBuffer* layer;
    std::vector<olvgst::OverlaySession::DrawnRun>* drawn_rows;  // of the layer's last frame
};

struct GstOlvaneOverlayClass {
    GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(GstOlvaneOverlay, olvane_overlay, GST_TYPE_VIDEO_FILTER)

namespace {

// An unchecked cast, good only for pointers to an instance of this element, which is what the
// class functions below receive.
GstOlvaneOverlay* Self(gpointer p) {
    return reinterpret_cast<GstOlvaneOverlay*>(p);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstOlvaneOverlay* self = Self(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_PORT:
            self->port = g_value_get_int(value);
            break;
        case PROP_SCENARIO:
            g_free(self->scenario);
            self->scenario = g_value_dup_string(value);
            break;
        case PROP_FPS:
            self->fps_n = gst_value_get_fraction_numerator(value);
            self->fps_d = gst_value_get_fraction_denominator(value);
            break;
        case PROP_SILENT:
            self->silent = g_value_get_boolean(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstOlvaneOverlay* self = Self(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_PORT:
            g_value_set_int(value, self->port);
            break;
        case PROP_SCENARIO:
            g_value_set_string(value, self->scenario);
            break;
        case PROP_FPS:
            gst_value_set_fraction(value, self->fps_n, self->fps_d);
            break;
        case PROP_SILENT:
            g_value_set_boolean(value, self->silent);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void FreeLayer(GstOlvaneOverlay* self) {
    if (self->to_layer) gst_video_converter_free(self->to_layer);
    self->to_layer = nullptr;
    gst_clear_buffer(&self->layer);
}

bool DrawnInPlace(GstVideoFormat format) {
    return format == GST_VIDEO_FORMAT_BGRx || format == GST_VIDEO_FORMAT_BGRA;
}

// The layer for frames of this format and size: a BGRx copy of each frame that the port draws
// on, so that what is drawn over the picture (smoothed text edges) is what BGRx frames show.
bool MakeLayer(GstOlvaneOverlay* self, const GstVideoInfo* in_info) {
    FreeLayer(self);
    if (DrawnInPlace(GST_VIDEO_INFO_FORMAT(in_info))) return true;
    gst_video_info_set_format(&self->layer_info, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_INFO_WIDTH(in_info),
                              GST_VIDEO_INFO_HEIGHT(in_info));
    // The converter changes nothing but the pixels' format.
    GST_VIDEO_INFO_FPS_N(&self->layer_info) = GST_VIDEO_INFO_FPS_N(in_info);
    GST_VIDEO_INFO_FPS_D(&self->layer_info) = GST_VIDEO_INFO_FPS_D(in_info);
    GST_VIDEO_INFO_PAR_N(&self->layer_info) = GST_VIDEO_INFO_PAR_N(in_info);
    GST_VIDEO_INFO_PAR_D(&self->layer_info) = GST_VIDEO_INFO_PAR_D(in_info);
    GstVideoInfo layer_info = self->layer_info;
    // The frame's colours as they are, so that the pixels drawn on are all that changes.
    GstStructure* config = gst_structure_new("olvane-layer", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
                                             GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
    self->to_layer = gst_video_converter_new(const_cast<GstVideoInfo*>(in_info), &layer_info, config);
    self->layer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&self->layer_info), nullptr);
    return self->to_layer && self->layer;
}

void Finalize(GObject* object) {
    GstOlvaneOverlay* self = Self(object);
    FreeLayer(self);
    delete self->drawn_rows;
    delete self->session;  // stop normally deleted it; a pipeline that never stopped still frees it
    self->session = nullptr;
    g_free(self->scenario);
    G_OBJECT_CLASS(olvane_overlay_parent_class)->finalize(object);
}

gboolean Start(GstBaseTransform* trans) {
    GstOlvaneOverlay* self = Self(trans);
    GST_OBJECT_LOCK(self);
    const int port = self->port;
    const std::string scenario = self->scenario ? self->scenario : "";
    self->stream_fps_n = self->fps_n;
    self->stream_fps_d = self->fps_d;
    GST_OBJECT_UNLOCK(self);
    self->frames_seen = 0;
    self->warned_undrawn = FALSE;
    try {
        olvgst::OverlaySession::Listener listener;
        listener.onOpened = [self](VKM::IOlvaneComponent* c, VKM::PortBinding* b, VKM::DataCallback f) {
            g_signal_emit(self, g_signals[SIGNAL_PORT_OPENED], 0, gpointer(c), gpointer(b),
                          reinterpret_cast<gpointer>(f));
        };
        listener.onClosing = [self](VKM::IOlvaneComponent* c) {
            g_signal_emit(self, g_signals[SIGNAL_PORT_CLOSING], 0, gpointer(c));
        };
        delete self->session;
        self->session = new olvgst::OverlaySession(port, std::move(listener));
        std::string error;
        if (!self->session->ClaimPort(error)) {
            GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("olvaneoverlay: %s", error.c_str()), (nullptr));
            delete self->session;
            self->session = nullptr;
            return FALSE;
        }
        if (!scenario.empty()) {
            const auto load = self->session->LoadScenario(scenario, error);
            if (load != olvgst::OverlaySession::Load::Read) {
                if (load == olvgst::OverlaySession::Load::Unreadable)
                    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", error.c_str()),
                                      ("the scenario property names a file that cannot be read"));
                else
                    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.c_str()),
                                      ("the scenario property names a file that is not a replay scenario"));
                delete self->session;
                self->session = nullptr;
                return FALSE;
            }
            // A scenario for other ports draws nothing here, which is easy to get by mistake.
            if (!self->session->ScenarioNamesPort())
                GST_ELEMENT_WARNING(
                    self, RESOURCE, SETTINGS,
                    ("%s: no step for port %d; its frames pass with what the application draws",
                     scenario.c_str(), port),
                    ("set the port property to a port the scenario opens"));
        }
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("olvaneoverlay: %s", e.what()), (nullptr));
        return FALSE;
    }
    return TRUE;
}

gboolean Stop(GstBaseTransform* trans) {
    GstOlvaneOverlay* self = Self(trans);
    try {
        if (self->session) self->session->Shutdown();
    } catch (...) {
        // Shutdown raises nothing of its own; a listener's failure must not stop the pipeline's stop.
    }
    delete self->session;
    self->session = nullptr;
    FreeLayer(self);
    return TRUE;
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in_info, GstCaps*, GstVideoInfo*) {
    GstOlvaneOverlay* self = Self(filter);
    const int width = GST_VIDEO_INFO_WIDTH(in_info);
    const int height = GST_VIDEO_INFO_HEIGHT(in_info);
    if (width <= 0 || height <= 0 || gint64(width) * height > kMaxFramePixels) {
        GST_WARNING_OBJECT(self, "cannot draw on frames of %dx%d", width, height);
        return FALSE;
    }
    if (!self->session) return FALSE;
    if (!MakeLayer(self, in_info)) {
        GST_ELEMENT_ERROR(self, CORE, FAILED,
                          ("olvaneoverlay: cannot draw on %s frames of %dx%d",
                           gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(in_info)), width, height),
                          (nullptr));
        return FALSE;
    }
    if (GST_VIDEO_INFO_FPS_N(in_info) > 0 && GST_VIDEO_INFO_FPS_D(in_info) > 0) {
        self->stream_fps_n = GST_VIDEO_INFO_FPS_N(in_info);
        self->stream_fps_d = GST_VIDEO_INFO_FPS_D(in_info);
    }
    // The player answers a whole frame rate; 29.97 is 30.
    int rate = int(gst_util_uint64_scale_int_round(1, self->stream_fps_n, self->stream_fps_d));
    self->session->SetFrameRate(rate > 0 ? rate : 1);
    try {
        std::string error;
        if (!self->session->Open(width, height, error)) {
            GST_ELEMENT_ERROR(self, CORE, FAILED, ("olvaneoverlay: %s", error.c_str()), (nullptr));
            return FALSE;
        }
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("olvaneoverlay: %s", e.what()), (nullptr));
        return FALSE;
    }
    return TRUE;
}

// The frame's number for the player, from 1: from its time in the stream at the stream's rate
// when the buffer carries one, else by counting buffers.
int FrameNumber(GstOlvaneOverlay* self, GstBuffer* buffer) {
    // Counted even when the buffer has a timestamp, so that a later buffer without one continues
    // from the number of buffers seen since start.
    ++self->frames_seen;
    guint64 number = self->frames_seen;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        const GstSegment* segment = &GST_BASE_TRANSFORM(self)->segment;
        GstClockTime t = pts;
        if (segment->format == GST_FORMAT_TIME) {
            // Stream time is the position in the media, so numbers follow a seek: at 25/1, a frame
            // at 10 s is number 251 wherever playback began. A timestamp outside the segment has
            // no stream time, and the raw timestamp is used.
            const GstClockTime stream = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
            if (GST_CLOCK_TIME_IS_VALID(stream)) t = stream;
        }
        // Rounding absorbs timestamps cut to whole nanoseconds. At 30000/1001 the second frame may
        // carry 33366666 ns, which scales to just under 1; rounding gives 1 and the number is 2,
        // where truncation would repeat number 1.
        number = gst_util_uint64_scale_round(t, guint64(self->stream_fps_n),
                                             guint64(self->stream_fps_d) * GST_SECOND) +
                 1;
    }
    return number > guint64(INT_MAX) ? INT_MAX : int(number);
}

using Run = olvgst::OverlaySession::DrawnRun;

// The layer's colours in the frame's own terms: R, G, B for RGB frames, and for YUV frames Y, U,
// V in the frame's matrix and range, in 16.16 fixed point.
struct LayerColours {
    bool yuv = false;
    int coef[3][3] = {};  // component by B, G, R
    int base[3] = {};
    explicit LayerColours(const GstVideoInfo* info) {
        yuv = GST_VIDEO_INFO_IS_YUV(info);
        if (!yuv) return;
        gdouble kr = 0.299, kb = 0.114;
        gst_video_color_matrix_get_Kr_Kb(info->colorimetry.matrix, &kr, &kb);
        gint offset[GST_VIDEO_MAX_COMPONENTS] = {}, scale[GST_VIDEO_MAX_COMPONENTS] = {};
        gst_video_color_range_offsets(info->colorimetry.range, info->finfo, offset, scale);
        const double kg = 1 - kr - kb, one = 65536.0 / 255.0;
        const double us = scale[1] / (2 * (1 - kb)), vs = scale[2] / (2 * (1 - kr));
        const double m[3][3] = {{scale[0] * kb, scale[0] * kg, scale[0] * kr},
                                {us * (1 - kb), -us * kg, -us * kr},
                                {-vs * kb, -vs * kg, vs * (1 - kr)}};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 3; ++i) coef[c][i] = int(m[c][i] * one + (m[c][i] < 0 ? -0.5 : 0.5));
            base[c] = offset[c] * 65536;
        }
    }
    // Component c (0 to 2) of a layer pixel (B, G, R, coverage), times 65536.
    int Of(int c, const uint8_t* px) const {
        if (!yuv) return px[2 - c] << 16;
        return base[c] + coef[c][0] * px[0] + coef[c][1] * px[1] + coef[c][2] * px[2];
    }
};

// Writes what was drawn on the layer into the frame: each component of each drawn pixel, and a
// shared chroma sample (of 4:2:0, 4:2:2) with anything drawn in its block as the block's mean,
// as a converter would make it; alpha and padding of drawn pixels become 0xFF. Everything else
// stays the frame's own.
void WriteLayer(GstOlvaneOverlay* self, GstVideoFrame* frame, const std::vector<Run>& drawn) {
    const GstVideoFormatInfo* finfo = frame->info.finfo;
    const LayerColours colours(&frame->info);
    const int width = GST_VIDEO_FRAME_WIDTH(frame), height = GST_VIDEO_FRAME_HEIGHT(frame);
    GstMapInfo from;
    if (!gst_buffer_map(self->layer, &from, GST_MAP_READ)) return;
    const int layer_stride = GST_VIDEO_INFO_PLANE_STRIDE(&self->layer_info, 0);
    auto layerAt = [&](int x, int y) { return from.data + gsize(y) * layer_stride + gsize(x) * 4; };
    const int n_components = int(GST_VIDEO_FORMAT_INFO_N_COMPONENTS(finfo));
    // A 32-bit RGB pixel with three components has a padding byte: the one no component uses.
    int padding = -1;
    if (!GST_VIDEO_FORMAT_INFO_IS_YUV(finfo) && n_components == 3 &&
        GST_VIDEO_FORMAT_INFO_PSTRIDE(finfo, 0) == 4)
        padding = 6 - int(GST_VIDEO_FORMAT_INFO_POFFSET(finfo, 0) + GST_VIDEO_FORMAT_INFO_POFFSET(finfo, 1) +
                          GST_VIDEO_FORMAT_INFO_POFFSET(finfo, 2));
    for (int c = 0; c < n_components + (padding >= 0); ++c) {
        const bool opaque = c >= 3;  // alpha, or the padding byte
        const int comp = c < n_components ? c : 0;
        const int ws = GST_VIDEO_FORMAT_INFO_W_SUB(finfo, comp),
                  hs = GST_VIDEO_FORMAT_INFO_H_SUB(finfo, comp);
        const int bw = 1 << ws, bh = 1 << hs;
        uint8_t* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, comp));
        const int stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, comp);
        const int pstride = GST_VIDEO_FRAME_COMP_PSTRIDE(frame, comp);
        if (c == n_components) data += padding - int(GST_VIDEO_FORMAT_INFO_POFFSET(finfo, 0));
        // A sample shared by a block is worked out from each run through the block; every time
        // it comes out the same, from the layer alone.
        for (const Run& run : drawn) {
            const int by = run.nY - run.nY % bh, ey = std::min(by + bh, height);
            uint8_t* row = data + gsize(by >> hs) * stride;
            for (int bx = run.nFirst - run.nFirst % bw; bx < run.nLast; bx += bw) {
                int value = 0xFF;
                if (!opaque) {
                    const int ex = std::min(bx + bw, width);
                    int sum = 0, n = 0;
                    for (int y = by; y < ey; ++y)
                        for (int x = bx; x < ex; ++x, ++n) sum += colours.Of(c, layerAt(x, y));
                    value = std::clamp((sum / n + 32768) >> 16, 0, 255);
                }
                row[gsize(bx >> ws) * pstride] = uint8_t(value);
            }
        }
    }
    gst_buffer_unmap(self->layer, &from);
}

// Draws the port on a frame of a format other than BGRx or BGRA, through the layer.
bool DrawThroughLayer(GstOlvaneOverlay* self, GstVideoFrame* frame, int number, std::string& error) {
    GstVideoFrame layer;
    if (!gst_video_frame_map(&layer, &self->layer_info, self->layer, GST_MAP_READWRITE)) {
        error = "olvaneoverlay: cannot map the drawing layer";
        return false;
    }
    gst_video_converter_frame(self->to_layer, frame, &layer);
    const bool ok = self->session->DrawFrame(
        static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&layer, 0)), GST_VIDEO_FRAME_WIDTH(&layer),
        GST_VIDEO_FRAME_HEIGHT(&layer), GST_VIDEO_FRAME_PLANE_STRIDE(&layer, 0),
        olvgst::OverlaySession::TopByte::Coverage, number, error, self->drawn_rows);
    gst_video_frame_unmap(&layer);
    if (ok) WriteLayer(self, frame, *self->drawn_rows);
    return ok;
}

GstFlowReturn TransformFrameIp(GstVideoFilter* filter, GstVideoFrame* frame) {
    GstOlvaneOverlay* self = Self(filter);
    if (!self->session) return GST_FLOW_NOT_NEGOTIATED;
    try {
        const int number = FrameNumber(self, frame->buffer);
        GST_OBJECT_LOCK(self);
        const bool silent = self->silent;
        GST_OBJECT_UNLOCK(self);
        std::string error;
        const bool ok = silent           ? self->session->PassFrame(number, error)
                        : self->to_layer ? DrawThroughLayer(self, frame, number, error)
                                         : self->session->DrawFrame(
                                               static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                                               GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
                                               GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0),
                                               olvgst::OverlaySession::TopByte::Kept, number, error);
        if (!ok) {
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("%s", error.c_str()), (nullptr));
            return GST_FLOW_ERROR;
        }
        if (self->session->TakeUndrawn() > 0 && !self->warned_undrawn) {
            self->warned_undrawn = TRUE;  // once a run, not once a frame
            GST_ELEMENT_WARNING(self, STREAM, FAILED, ("olvaneoverlay: a frame passed undrawn"),
                                ("no surface could be made over its memory"));
        }
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("olvaneoverlay: %s", e.what()), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

}  // namespace

static void olvane_overlay_class_init(GstOlvaneOverlayClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transform_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    object_class->set_property = SetProperty;
    object_class->get_property = GetProperty;
    object_class->finalize = Finalize;

    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        object_class, PROP_PORT,
        g_param_spec_int("port", "Port", "The component's port drawn on the frames", 0, G_MAXINT,
                         kDefaultPort, flags));
    g_object_class_install_property(
        object_class, PROP_SCENARIO,
        g_param_spec_string(
            "scenario", "Scenario",
            "A replay scenario (JSON Lines) whose steps for the port are played against the frames", nullptr,
            flags));
    g_object_class_install_property(
        object_class, PROP_FPS,
        gst_param_spec_fraction("fps", "Frame rate",
                                "The frame rate the player answers when the caps carry none", 1, 1000, 1000,
                                1, kDefaultFpsN, kDefaultFpsD, flags));

    g_object_class_install_property(
        object_class, PROP_SILENT,
        g_param_spec_boolean("silent", "Silent",
                             "Draw nothing: frames pass as they came, while the scenario's steps go on",
                             FALSE,
                             GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE |
                                         GST_PARAM_MUTABLE_PLAYING)));

    // port-opened(component, binding, data callback): the port is open; an application feeds
    // analysis data through the callback with the binding as its user context, and calls the
    // component's operations for the port, from any thread.
    // The arguments are pointers of named types, so that gst-inspect-1.0 says what each one is.
    const GType component = g_pointer_type_register_static("OlvaneIOlvaneComponentPtr");
    const GType binding = g_pointer_type_register_static("OlvanePortBindingPtr");
    const GType data_callback = g_pointer_type_register_static("OlvaneDataCallback");
    g_signals[SIGNAL_PORT_OPENED] =
        g_signal_new("port-opened", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 3, component, binding, data_callback);
    // port-closing(component): the port closes when the handler returns; the application's
    // callbacks for it must have stopped by then.
    g_signals[SIGNAL_PORT_CLOSING] = g_signal_new("port-closing", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                                  0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, component);

    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, gst_caps_from_string(OLVANE_CAPS)));
    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, gst_caps_from_string(OLVANE_CAPS)));
    gst_element_class_set_static_metadata(
        element_class, "Olvane overlay", "Filter/Effect/Video",
        "Draws one port's video-analysis overlays on every frame, in place. Signals: port-opened "
        "(component: VKM::IOlvaneComponent*, binding: VKM::PortBinding*, data-callback: VKM::DataCallback) "
        "when the port opens; port-closing (component) before it closes",
        "The Olvane project");
    gst_element_class_add_static_metadata(element_class, GST_ELEMENT_METADATA_DOC_URI,
                                          "https://olvane.invalid/docs/video.md#the-olvaneoverlay-element");

    transform_class->start = Start;
    transform_class->stop = Stop;
    filter_class->set_info = SetInfo;
    filter_class->transform_frame_ip = TransformFrameIp;

    GST_DEBUG_CATEGORY_INIT(olvane_overlay_debug, "olvaneoverlay", 0, "Olvane overlay");
}

static void olvane_overlay_init(GstOlvaneOverlay* self) {
    self->port = kDefaultPort;
    self->scenario = nullptr;
    self->fps_n = kDefaultFpsN;
    self->fps_d = kDefaultFpsD;
    self->silent = FALSE;
    self->session = nullptr;
    self->stream_fps_n = kDefaultFpsN;
    self->stream_fps_d = kDefaultFpsD;
    self->frames_seen = 0;
    self->warned_undrawn = FALSE;
    self->to_layer = nullptr;
    gst_video_info_init(&self->layer_info);
    self->layer = nullptr;
    self->drawn_rows = new std::vector<olvgst::OverlaySession::DrawnRun>();
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean olvane_overlay_register(GstPlugin* plugin) {
    // With rank none, automatic plugging does not choose the element; a pipeline has to name it.
    return gst_element_register(plugin, "olvaneoverlay", GST_RANK_NONE, olvane_overlay_get_type());
}
