/*
 * Wraps an overlay session as an in-place GStreamer video filter for BGRx and BGRA frames.
 * Properties are stored under the object lock and copied by Start, which creates the session and
 * loads the scenario if one is named. SetInfo then gives the session its frame rate and opens it
 * at the size in the caps, and TransformFrameIp numbers each frame and has the session draw on the
 * frame's own memory. Stop shuts the session down and deletes it. An application joins in through
 * two signals, which the session's listener callbacks emit.
 */
#include "OverlayElement.h"

#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <climits>
#include <exception>
#include <string>

#include "OverlaySession.h"

GST_DEBUG_CATEGORY_STATIC(olvane_overlay_debug);
#define GST_CAT_DEFAULT olvane_overlay_debug

namespace {

constexpr int kDefaultPort = 1;
constexpr int kDefaultFpsN = 25;
constexpr int kDefaultFpsD = 1;
// The Win32 layer's surfaces hold at most 2^28 pixels; the sides stay within what caps allow.
constexpr gint64 kMaxFramePixels = gint64(1) << 28;

// GObject reserves property id 0, so PROP_0 holds that place and the real ids start at 1.
enum { PROP_0, PROP_PORT, PROP_SCENARIO, PROP_FPS };
enum { SIGNAL_PORT_OPENED, SIGNAL_PORT_CLOSING, N_SIGNALS };
guint g_signals[N_SIGNALS];

// Sides beyond 16384 are refused here; the pixel count is checked when the caps arrive.
#define OLVANE_CAPS                                                                                   \
    "video/x-raw, format = (string) { BGRx, BGRA }, width = (int) [ 1, 16384 ], height = (int) [ 1, " \
    "16384 ], framerate = (fraction) [ 0/1, 2147483647/1 ]"

}  // namespace

// GObject allocates this as zeroed memory and runs no C++ constructor or destructor on it. Members
// must therefore be plain C types or raw pointers that Finalize releases; a std::string here would
// never be constructed.
struct GstOlvaneOverlay {
    // Must stay the first member: the casts between this struct and its GStreamer base types rely
    // on both having the same address.
    GstVideoFilter parent;
    // Properties, read under the object lock; they take effect at the next start.
    gint port;
    gchar* scenario;
    gint fps_n, fps_d;
    // Between start and stop, used by the streaming thread only.
    olvgst::OverlaySession* session;
    // Both stay positive: the fps property is limited to 1/1000 and up, and caps replace them only
    // with a positive rate. The scaling in SetInfo and FrameNumber divides by the denominator.
    gint stream_fps_n, stream_fps_d;  // of the caps, or the fps property when they carry none
    guint64 frames_seen;
    gboolean warned_undrawn;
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
            // The lock covers both the free and the replacement, so Start and GetProperty cannot
            // read a string that is being released. A null value is allowed and clears the
            // scenario.
            g_free(self->scenario);
            self->scenario = g_value_dup_string(value);
            break;
        case PROP_FPS:
            self->fps_n = gst_value_get_fraction_numerator(value);
            self->fps_d = gst_value_get_fraction_denominator(value);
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
            // Copies the string into the value, so the caller's result stays valid when the
            // property is later replaced.
            g_value_set_string(value, self->scenario);
            break;
        case PROP_FPS:
            gst_value_set_fraction(value, self->fps_n, self->fps_d);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
    GstOlvaneOverlay* self = Self(object);
    delete self->session;  // stop normally deleted it; a pipeline that never stopped still frees it
    self->session = nullptr;
    g_free(self->scenario);
    // Chaining up comes last, because the parent classes release the rest of the same instance.
    G_OBJECT_CLASS(olvane_overlay_parent_class)->finalize(object);
}

gboolean Start(GstBaseTransform* trans) {
    GstOlvaneOverlay* self = Self(trans);
    // The settings are copied and the lock is released before the session is built. The lock is
    // not recursive, so code that set or read a property while it was held here would deadlock.
    GST_OBJECT_LOCK(self);
    const int port = self->port;
    const std::string scenario = self->scenario ? self->scenario : "";
    // The property's rate is the starting value; SetInfo overwrites it when the caps carry a rate.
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
        // g_signal_emit runs the handlers in the calling thread, so this callback returns only
        // after every connected handler has finished.
        listener.onClosing = [self](VKM::IOlvaneComponent* c) {
            g_signal_emit(self, g_signals[SIGNAL_PORT_CLOSING], 0, gpointer(c));
        };
        delete self->session;
        self->session = new olvgst::OverlaySession(port, std::move(listener));
        std::string error;
        // An unset scenario and an empty one are treated alike: the session runs without one, and
        // only the application feeds the port.
        if (!scenario.empty() && !self->session->LoadScenario(scenario, error)) {
            GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.c_str()), (nullptr));
            delete self->session;
            self->session = nullptr;
            return FALSE;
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
    return TRUE;
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in_info, GstCaps*, GstVideoInfo*) {
    GstOlvaneOverlay* self = Self(filter);
    const int width = GST_VIDEO_INFO_WIDTH(in_info);
    const int height = GST_VIDEO_INFO_HEIGHT(in_info);
    // The largest frame the caps allow, 16384 x 16384, is exactly 2^28 pixels and still passes.
    // Widening to 64 bits before the multiplication keeps larger sides from overflowing.
    if (width <= 0 || height <= 0 || gint64(width) * height > kMaxFramePixels) {
        GST_WARNING_OBJECT(self, "cannot draw on frames of %dx%d", width, height);
        return FALSE;
    }
    if (!self->session) return FALSE;
    // Caps with a rate of 0/1, GStreamer's form for a variable or unknown rate, leave the stored
    // rate as it was.
    if (GST_VIDEO_INFO_FPS_N(in_info) > 0 && GST_VIDEO_INFO_FPS_D(in_info) > 0) {
        self->stream_fps_n = GST_VIDEO_INFO_FPS_N(in_info);
        self->stream_fps_d = GST_VIDEO_INFO_FPS_D(in_info);
    }
    // The player answers a whole frame rate; 29.97 is 30.
    int rate = int(gst_util_uint64_scale_int_round(1, self->stream_fps_n, self->stream_fps_d));
    // A slow stream can round to nothing: 1/5 frames a second gives 0, which is raised to 1.
    // 30000/1001 gives 30.
    self->session->SetFrameRate(rate > 0 ? rate : 1);
    try {
        std::string error;
        // Caps can change in mid-stream, so Open may be called again on the same session with
        // another size.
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

GstFlowReturn TransformFrameIp(GstVideoFilter* filter, GstVideoFrame* frame) {
    GstOlvaneOverlay* self = Self(filter);
    if (!self->session) return GST_FLOW_NOT_NEGOTIATED;
    // Exceptions are turned into element errors here, since they must not unwind through
    // GStreamer's C code.
    try {
        const int number = FrameNumber(self, frame->buffer);
        // The two formats share a byte layout, but the fourth byte is alpha in BGRA and padding in
        // BGRx.
        const bool alpha = GST_VIDEO_FRAME_FORMAT(frame) == GST_VIDEO_FORMAT_BGRA;
        std::string error;
        if (!self->session->DrawFrame(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                                      GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
                                      GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), alpha, number, error)) {
            GST_ELEMENT_ERROR(self, STREAM, FAILED, ("%s", error.c_str()), (nullptr));
            return GST_FLOW_ERROR;
        }
        // TakeUndrawn stands first in the condition so that it is called after every successful
        // draw, even once the warning has been given.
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

    // GST_PARAM_MUTABLE_READY only tells callers when a change takes effect. SetProperty accepts a
    // value in any state, and a running element keeps what Start copied.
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

    // port-opened(component, binding, data callback): the port is open; an application feeds
    // analysis data through the callback with the binding as its user context, and calls the
    // component's operations for the port, from any thread.
    g_signals[SIGNAL_PORT_OPENED] =
        g_signal_new("port-opened", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 3, G_TYPE_POINTER, G_TYPE_POINTER, G_TYPE_POINTER);
    // port-closing(component): the port closes when the handler returns; the application's
    // callbacks for it must have stopped by then.
    g_signals[SIGNAL_PORT_CLOSING] =
        g_signal_new("port-closing", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                     nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);

    // GstBaseTransform creates its pads from the templates named "sink" and "src", so these names
    // are fixed. Both use the same caps, as drawing in place changes neither format nor size.
    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, gst_caps_from_string(OLVANE_CAPS)));
    gst_element_class_add_pad_template(
        element_class,
        gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, gst_caps_from_string(OLVANE_CAPS)));
    gst_element_class_set_static_metadata(element_class, "Olvane overlay", "Filter/Effect/Video",
                                          "Draws one port's video-analysis overlays on every frame, in place",
                                          "The Olvane project");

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
    self->session = nullptr;
    self->stream_fps_n = kDefaultFpsN;
    self->stream_fps_d = kDefaultFpsD;
    self->frames_seen = 0;
    self->warned_undrawn = FALSE;
    // Only the in-place frame function is implemented, so the base class must hand over one
    // writable frame, not an input and an output.
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean olvane_overlay_register(GstPlugin* plugin) {
    // With rank none, automatic plugging does not choose the element; a pipeline has to name it.
    return gst_element_register(plugin, "olvaneoverlay", GST_RANK_NONE, olvane_overlay_get_type());
}
