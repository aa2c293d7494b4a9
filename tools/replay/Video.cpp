#include "Video.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Picture.h"
#include "scenario/Packing.h"
#include "win32/win32.h"

namespace replay {

namespace {

// What each container we write needs, and where Debian keeps it.
struct OutFormat {
    const char* szExtension;
    const char* szEncoder;
    const char* szEncoderPackage;
    const char* szMuxer;
    const char* szMuxerPackage;
};
constexpr OutFormat kOutFormats[] = {
    {".mp4", "x264enc", "gstreamer1.0-plugins-ugly", "mp4mux", "gstreamer1.0-plugins-good"},
    {".mkv", "x264enc", "gstreamer1.0-plugins-ugly", "matroskamux", "gstreamer1.0-plugins-good"},
    {".webm", "vp8enc", "gstreamer1.0-plugins-good", "webmmux", "gstreamer1.0-plugins-good"},
};

const OutFormat* FormatOf(const std::string& strPath) {
    std::string ext = std::filesystem::path(strPath).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const OutFormat& f : kOutFormats)
        if (ext == f.szExtension) return &f;
    return nullptr;
}

// Makes an element; a missing one is named with the package that has it.
GstElement* Make(const char* szFactory, const char* szPackage, std::string& strError) {
    GstElement* e = gst_element_factory_make(szFactory, nullptr);
    if (!e && strError.empty())
        strError =
            std::string("the GStreamer element ") + szFactory + " is missing (install " + szPackage + ")";
    return e;
}

// The first error on a pipeline's bus, waiting up to `timeout` for it or for the end of stream;
// empty when the stream ended or nothing came.
std::string BusError(GstElement* pipeline, GstClockTime timeout, bool* pbEos = nullptr) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, timeout, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    if (!msg) return "";
    std::string text;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        text = error && error->message ? error->message : "an unknown error";
        g_clear_error(&error);
    } else if (pbEos) {
        *pbEos = true;
    }
    gst_message_unref(msg);
    return text;
}

void StopPipeline(GstElement*& pipeline) {
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
}

// The 32-bit surface selected into a DC: its pixels, size and row length in bytes.
struct DcPixels {
    uint8_t* bits = nullptr;
    int width = 0, height = 0, stride = 0;
};
DcPixels PixelsOf(HDC hDC) {
    BITMAP bm{};
    DcPixels p;
    if (GetObjectW(GetCurrentObject(hDC, OBJ_BITMAP), sizeof(bm), &bm) != int(sizeof(bm)) || !bm.bmBits ||
        bm.bmBitsPixel != 32)
        return p;
    return DcPixels{static_cast<uint8_t*>(bm.bmBits), int(bm.bmWidth), int(bm.bmHeight),
                    int(bm.bmWidthBytes)};
}

// Copies 32-bit pixels onto a DC's surface: row by row when the sizes agree, else scaled by
// StretchBlt from a surface over the source's memory.
void PutPixels(HDC hDC, const DcPixels& to, uint8_t* src, int width, int height, int stride) {
    if (width == to.width && height == to.height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(to.bits + ptrdiff_t(y) * to.stride, src + ptrdiff_t(y) * stride, size_t(width) * 4);
        return;
    }
    HBITMAP hbm = HostCreateBitmapOnMemory(src, width, height, stride);
    HDC hSrc = CreateCompatibleDC(nullptr);
    if (hbm && hSrc) {
        HGDIOBJ old = SelectObject(hSrc, hbm);
        StretchBlt(hDC, 0, 0, to.width, to.height, hSrc, 0, 0, width, height, SRCCOPY);
        SelectObject(hSrc, old);
    }
    if (hSrc) DeleteDC(hSrc);
    if (hbm) DeleteObject(hbm);
}

// A video's frame rate from the player's: scenarios may set any number, videos need 1 to 1000.
int VideoRate(int nFrameRate) {
    return std::clamp(nFrameRate, 1, 1000);
}

}  // namespace

bool StartGStreamer(std::string& strError) {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return true;
    strError =
        std::string("GStreamer cannot start: ") + (error && error->message ? error->message : "unknown");
    g_clear_error(&error);
    return false;
}

// The frames the olvaneoverlay element draws on, and so the largest a decoder may make here.
constexpr int kMaxFrameSide = 16384;
constexpr int64_t kMaxFramePixels = int64_t(1) << 28;

bool WithinFrameLimits(int nWidth, int nHeight) {
    return nWidth <= kMaxFrameSide && nHeight <= kMaxFrameSide &&
           int64_t(nWidth) * nHeight <= kMaxFramePixels;
}

std::string TooLarge(int nWidth, int nHeight) {
    return "its frames of " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
           " are larger than the 16384 a side and 2^28 pixels olvaneoverlay draws on";
}

// Decodes a file into frames of one size and rate: filesrc ! decodebin ! videoscale !
// videoconvert ! videorate ! BGRx at the size and rate ! appsink. Scaling comes first, so that
// only the decoder works at the input's size and conversion at the window's. Other streams go to
// fakesinks.
class VideoReader {
public:
    VideoReader(std::string strPath) : m_strPath(std::move(strPath)) {}
    ~VideoReader() { StopPipeline(m_pipeline); }

    bool Open(int nWidth, int nHeight, int nFrameRate, std::string& strError) {
        // A still picture's decoder makes its one frame before its caps go out, in memory of the
        // picture's size: its header is read first, so a huge one is refused before decoding.
        std::string ansi;
        int nPictureWidth = 0, nPictureHeight = 0;
        if (scenario::Utf8ToAnsiExact(m_strPath, ansi) &&
            HostGetPictureSize(ansi.c_str(), &nPictureWidth, &nPictureHeight) &&
            !WithinFrameLimits(nPictureWidth, nPictureHeight)) {
            strError = "cannot decode " + m_strPath + ": " + TooLarge(nPictureWidth, nPictureHeight);
            return false;
        }
        std::string missing;
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement* src = Make("filesrc", "libgstreamer1.0-0", missing);
        GstElement* decode = Make("decodebin", "gstreamer1.0-plugins-base", missing);
        m_scale = Make("videoscale", "gstreamer1.0-plugins-base", missing);
        GstElement* convert = Make("videoconvert", "gstreamer1.0-plugins-base", missing);
        GstElement* rate = Make("videorate", "gstreamer1.0-plugins-base", missing);
        m_filter = Make("capsfilter", "libgstreamer1.0-0", missing);
        m_sink = Make("appsink", "gstreamer1.0-plugins-base", missing);
        for (GstElement* e : {src, decode, m_scale, convert, rate, m_filter, m_sink})
            if (e) gst_bin_add(GST_BIN(m_pipeline), e);
        if (!missing.empty()) {
            strError = missing;
            return false;
        }
        g_object_set(src, "location", m_strPath.c_str(), nullptr);
        // Stretched to the window, as the still is: no borders, square pixels.
        g_object_set(m_scale, "add-borders", FALSE, nullptr);
        GstCaps* caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, nWidth,
                                "height", G_TYPE_INT, nHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                "framerate", GST_TYPE_FRACTION, nFrameRate, 1, nullptr);
        g_object_set(m_filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Decoding waits for the replay: a short queue, never dropping, never synced to a clock.
        g_object_set(m_sink, "sync", FALSE, "max-buffers", 2, "drop", FALSE, nullptr);
        g_signal_connect(decode, "pad-added", G_CALLBACK(&VideoReader::OnPadAdded), this);
        g_signal_connect(decode, "no-more-pads", G_CALLBACK(&VideoReader::OnNoMorePads), this);
        g_signal_connect(decode, "deep-element-added", G_CALLBACK(&VideoReader::OnElementAdded), this);
        if (!gst_element_link(src, decode) ||
            !gst_element_link_many(m_scale, convert, rate, m_filter, m_sink, nullptr)) {
            strError = "cannot build a decoder for " + m_strPath;
            return false;
        }
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            strError = Failure("cannot be opened");
            return false;
        }
        return true;
    }

    // The next frame onto the DC's surface; after the video's end the last frame stays.
    bool Next(HDC hDC, std::string& strError) {
        const DcPixels to = PixelsOf(hDC);
        if (!to.bits) return true;
        if (!m_bEnded) {
            GstSample* sample = Pull();
            if (sample) {
                Keep(sample);
                gst_sample_unref(sample);
            } else if (gst_app_sink_is_eos(GST_APP_SINK(m_sink)) && !m_last.empty()) {
                m_bEnded = true;
            } else {
                strError = Failure(m_bAllPads && !m_bLinked ? "has no video stream" : "has no video frames");
                return false;
            }
        }
        PutPixels(hDC, to, m_last.data(), m_nWidth, m_nHeight, m_nWidth * 4);
        return true;
    }

private:
    // The next decoded frame; null at the end of the video or on an error (left on the bus). A
    // decoder's error never reaches the sink, so the bus is watched while waiting for it.
    GstSample* Pull() {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstSample* sample = nullptr;
        // A file without a video stream never ends at the sink: its streams are all known and
        // none was linked. A decoder that stalls is given up after kStallLimit.
        GstClockTime waited = 0;
        while (!sample && !gst_app_sink_is_eos(GST_APP_SINK(m_sink))) {
            if ((m_bAllPads && !m_bLinked) || waited >= kStallLimit) break;
            sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 50 * GST_MSECOND);
            waited += 50 * GST_MSECOND;
            if (!sample && gst_bus_have_pending(bus)) {
                GstMessage* msg = gst_bus_peek(bus);
                const bool bError = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR;
                if (msg) gst_message_unref(msg);
                if (bError) break;
                gst_message_unref(gst_bus_pop(bus));  // state changes and the like
            }
        }
        gst_object_unref(bus);
        return sample;
    }

    // Each decoder's output caps are looked at as they go out with its first frame: frames larger
    // than the element draws on are refused there, before anything converts or scales them.
    static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer user) {
        GstElementFactory* factory = gst_element_get_factory(element);
        const char* klass =
            factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (!klass || !std::strstr(klass, "Decoder")) return;
        // Threads over slices of a frame, not over frames: frame threads each hold frames of the
        // input's size (an 8K clip took 3.5 GB a port on 16 threads, 0.9 GB on slices).
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "thread-type"))
            gst_util_set_object_arg(G_OBJECT(element), "thread-type", "slice");
        GstPad* pad = gst_element_get_static_pad(element, "src");
        if (!pad) return;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &VideoReader::OnDecoderEvent, user,
                          nullptr);
        gst_object_unref(pad);
    }

    static GstPadProbeReturn OnDecoderEvent(GstPad*, GstPadProbeInfo* info, gpointer user) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* s =
            caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0, h = 0;
        if (!s || !g_str_has_prefix(gst_structure_get_name(s), "video/x-raw") ||
            !gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h))
            return GST_PAD_PROBE_OK;
        if (w <= kMaxFrameSide && h <= kMaxFrameSide && int64_t(w) * h <= kMaxFramePixels)
            return GST_PAD_PROBE_OK;
        auto* self = static_cast<VideoReader*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_strTooLarge = "its frames of " + std::to_string(w) + " x " + std::to_string(h) +
                                  " are larger than 16384 a side or 2^28 pixels";
        }
        // Refused as caps no one takes: the decoder stops before it makes a frame of that size.
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = nullptr;
        return GST_PAD_PROBE_HANDLED;
    }

    static void OnNoMorePads(GstElement*, gpointer user) {
        static_cast<VideoReader*>(user)->m_bAllPads = true;
    }

    static void OnPadAdded(GstElement*, GstPad* pad, gpointer user) {
        auto* self = static_cast<VideoReader*>(user);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure* s =
            caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        const bool bVideo = s && g_str_has_prefix(gst_structure_get_name(s), "video/");
        if (caps) gst_caps_unref(caps);
        GstPad* sinkpad = nullptr;
        if (bVideo && !self->m_bLinked) {
            sinkpad = gst_element_get_static_pad(self->m_scale, "sink");
            self->m_bLinked = true;
        } else {
            // Audio and further video streams are read and dropped, so the demuxer runs on.
            GstElement* drop = gst_element_factory_make("fakesink", nullptr);
            if (!drop) return;
            g_object_set(drop, "sync", FALSE, nullptr);
            gst_bin_add(GST_BIN(self->m_pipeline), drop);
            gst_element_sync_state_with_parent(drop);
            sinkpad = gst_element_get_static_pad(drop, "sink");
        }
        gst_pad_link(pad, sinkpad);
        gst_object_unref(sinkpad);
    }

    void Keep(GstSample* sample) {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoFrame frame;
        if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
            !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
            return;
        m_nWidth = GST_VIDEO_FRAME_WIDTH(&frame);
        m_nHeight = GST_VIDEO_FRAME_HEIGHT(&frame);
        m_last.resize(size_t(m_nWidth) * m_nHeight * 4);
        const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < m_nHeight; ++y)
            std::memcpy(m_last.data() + size_t(y) * m_nWidth * 4, src + ptrdiff_t(y) * stride,
                        size_t(m_nWidth) * 4);
        // BGRx leaves the fourth byte undefined; the surface's pixels are opaque.
        for (size_t i = 3; i < m_last.size(); i += 4) m_last[i] = 0xFF;
        gst_video_frame_unmap(&frame);
    }

    std::string Failure(const char* szWhat) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_strTooLarge.empty()) return "cannot decode " + m_strPath + ": " + m_strTooLarge;
        }
        const std::string detail = m_pipeline ? BusError(m_pipeline, 0) : "";
        return "cannot decode " + m_strPath + ": " + (detail.empty() ? std::string(szWhat) : detail);
    }

    std::string m_strPath;
    GstElement* m_pipeline = nullptr;
    GstElement* m_scale = nullptr;
    GstElement* m_filter = nullptr;
    GstElement* m_sink = nullptr;
    static constexpr GstClockTime kStallLimit = 30 * GST_SECOND;
    // Set on the decoder's streaming thread, read on the replay's.
    std::atomic<bool> m_bLinked{false};
    std::atomic<bool> m_bAllPads{false};
    std::mutex m_mutex;
    std::string m_strTooLarge;  // set on the decoder's thread
    bool m_bEnded = false;
    std::vector<uint8_t> m_last;
    int m_nWidth = 0, m_nHeight = 0;
};

// Encodes frames of one size and rate: appsrc ! videoconvert ! I420 ! encoder ! muxer ! filesink.
class VideoWriter {
public:
    // The video is written beside its target and renamed into place once it is whole, so that a
    // failed run leaves the file that was there before. A target that is there and is no regular
    // file (a pipe, a device) is written as it is: renaming over it would replace it.
    VideoWriter(std::string strPath) : m_strPath(std::move(strPath)) {
        std::error_code ec;
        const auto status = std::filesystem::status(m_strPath, ec);
        const bool bSpecial =
            !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
        m_strTemp = bSpecial ? m_strPath : m_strPath + ".tmp-" + std::to_string(::getpid());
    }
    ~VideoWriter() {
        StopPipeline(m_pipeline);
        std::error_code ec;
        if (!m_bRenamed && m_strTemp != m_strPath) std::filesystem::remove(m_strTemp, ec);
    }

    bool Open(int nWidth, int nHeight, int nFrameRate, std::string& strError) {
        const OutFormat* format = FormatOf(m_strPath);
        if (!format) {
            strError = "cannot write " + m_strPath + ": the name must end in .mp4, .mkv or .webm";
            return false;
        }
        m_nWidth = nWidth;
        m_nHeight = nHeight;
        m_nFrameRate = nFrameRate;
        std::string missing;
        m_pipeline = gst_pipeline_new(nullptr);
        m_src = Make("appsrc", "gstreamer1.0-plugins-base", missing);
        GstElement* convert = Make("videoconvert", "gstreamer1.0-plugins-base", missing);
        GstElement* filter = Make("capsfilter", "libgstreamer1.0-0", missing);
        GstElement* encode = Make(format->szEncoder, format->szEncoderPackage, missing);
        GstElement* mux = Make(format->szMuxer, format->szMuxerPackage, missing);
        GstElement* sink = Make("filesink", "libgstreamer1.0-0", missing);
        for (GstElement* e : {m_src, convert, filter, encode, mux, sink})
            if (e) gst_bin_add(GST_BIN(m_pipeline), e);
        if (!missing.empty()) {
            strError = missing;
            return false;
        }
        GstCaps* caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, nWidth,
                                "height", G_TYPE_INT, nHeight, "framerate", GST_TYPE_FRACTION, nFrameRate, 1,
                                "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        // Write() waits while four frames are queued, so memory stays bounded; not appsrc's own
        // blocking, which would wait for ever once a failed encoder or file stops the stream.
        m_nMaxQueued = guint64(nWidth) * nHeight * 4 * 4;
        g_object_set(m_src, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", m_nMaxQueued, nullptr);
        gst_caps_unref(caps);
        // 4:2:0, which every player decodes.
        GstCaps* yuv = gst_caps_from_string("video/x-raw,format=I420");
        g_object_set(filter, "caps", yuv, nullptr);
        gst_caps_unref(yuv);
        g_object_set(sink, "location", m_strTemp.c_str(), nullptr);
        if (!gst_element_link_many(m_src, convert, filter, encode, mux, sink, nullptr)) {
            strError = "cannot build an encoder for " + m_strPath;
            return false;
        }
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            const std::string detail = BusError(m_pipeline, 0);
            strError = "cannot write " + m_strPath + (detail.empty() ? "" : ": " + detail);
            return false;
        }
        m_bOpen = true;
        return true;
    }

    bool Write(HDC hDC, std::string& strError) {
        const DcPixels from = PixelsOf(hDC);
        if (!from.bits) return true;
        const size_t size = size_t(m_nWidth) * m_nHeight * 4;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            if (buffer) gst_buffer_unref(buffer);
            strError = "cannot write " + m_strPath + ": out of memory";
            return false;
        }
        if (from.width == m_nWidth && from.height == m_nHeight) {
            for (int y = 0; y < m_nHeight; ++y)
                std::memcpy(map.data + size_t(y) * m_nWidth * 4, from.bits + ptrdiff_t(y) * from.stride,
                            size_t(m_nWidth) * 4);
        } else {
            // A window resized during the replay: its frames are scaled to the video's size.
            HBITMAP hbm = HostCreateBitmapOnMemory(map.data, m_nWidth, m_nHeight, m_nWidth * 4);
            HDC hTo = CreateCompatibleDC(nullptr);
            if (hbm && hTo) {
                HGDIOBJ old = SelectObject(hTo, hbm);
                StretchBlt(hTo, 0, 0, m_nWidth, m_nHeight, hDC, 0, 0, from.width, from.height, SRCCOPY);
                SelectObject(hTo, old);
            }
            if (hTo) DeleteDC(hTo);
            if (hbm) DeleteObject(hbm);
        }
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(m_nFrames, GST_SECOND, m_nFrameRate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, m_nFrameRate);
        std::string detail;
        while (gst_app_src_get_current_level_bytes(GST_APP_SRC(m_src)) >= m_nMaxQueued && detail.empty())
            detail = BusError(m_pipeline, 5 * GST_MSECOND);
        if (!detail.empty() || gst_app_src_push_buffer(GST_APP_SRC(m_src), buffer) != GST_FLOW_OK) {
            if (!detail.empty()) gst_buffer_unref(buffer);
            if (detail.empty()) detail = BusError(m_pipeline, 0);
            strError = "cannot write " + m_strPath + (detail.empty() ? "" : ": " + detail);
            return false;
        }
        ++m_nFrames;
        return true;
    }

    // Sends the end of the stream and waits until the file is complete.
    bool Finish(std::string& strError) {
        if (!m_bOpen) return true;  // its failure to open was reported then
        m_bOpen = false;
        gst_app_src_end_of_stream(GST_APP_SRC(m_src));
        bool bEos = false;
        // The encoder has a few frames left to code; a minute without the end means it is stuck.
        const std::string detail = BusError(m_pipeline, 60 * GST_SECOND, &bEos);
        StopPipeline(m_pipeline);
        if (!bEos) {
            strError =
                "cannot write " + m_strPath + ": " + (detail.empty() ? "the encoder did not finish" : detail);
            return false;
        }
        std::error_code ec;
        if (m_strTemp != m_strPath) std::filesystem::rename(m_strTemp, m_strPath, ec);
        if (ec) {
            strError = "cannot write " + m_strPath + ": " + ec.message();
            return false;
        }
        m_bRenamed = true;
        return true;
    }

    const std::string& path() const { return m_strPath; }
    long long frames() const { return m_nFrames; }

private:
    bool m_bOpen = false;
    bool m_bRenamed = false;
    std::string m_strPath;
    std::string m_strTemp;
    GstElement* m_pipeline = nullptr;
    GstElement* m_src = nullptr;
    int m_nWidth = 0, m_nHeight = 0, m_nFrameRate = 25;
    guint64 m_nMaxQueued = 0;
    long long m_nFrames = 0;
};

bool ProbeVideo(const std::string& strPath, std::string& strError) {
    // The system's reason for a file that is not there or cannot be opened, before GStreamer's.
    std::error_code ec;
    if (std::filesystem::is_directory(strPath, ec)) {
        strError = "cannot read " + strPath + ": it is a folder";
        return false;
    }
    if (std::FILE* file = std::fopen(strPath.c_str(), "rb")) {
        std::fclose(file);
    } else {
        strError = "cannot read " + strPath + ": " + std::strerror(errno);
        return false;
    }
    // One frame decoded at a small size tells that the file is a video we can read.
    VideoReader reader(strPath);
    if (!reader.Open(16, 16, 25, strError)) return false;
    host::Surface probe(16, 16);
    return probe.ok() && reader.Next(probe.dc(), strError);
}

bool CheckVideoOut(const std::string& strPath, std::string& strError) {
    const OutFormat* format = FormatOf(strPath);
    if (!format) {
        strError = "cannot write " + strPath + ": the name must end in .mp4, .mkv or .webm";
        return false;
    }
    std::string missing;
    for (const auto& [factory, package] : {std::pair{format->szEncoder, format->szEncoderPackage},
                                           std::pair{format->szMuxer, format->szMuxerPackage}}) {
        GstElementFactory* f = gst_element_factory_find(factory);
        if (!f) {
            strError =
                std::string("the GStreamer element ") + factory + " is missing (install " + package + ")";
            return false;
        }
        gst_object_unref(f);
    }
    return true;
}

std::string PortVideoPath(const std::string& strPath, int nPort, bool bSeveralPorts) {
    if (!bSeveralPorts) return strPath;
    const std::filesystem::path path(strPath);
    const std::string stem = path.stem().string() + "-" + std::to_string(nPort) + path.extension().string();
    return (path.parent_path() / stem).string();
}

VideoObserver::VideoObserver(const Replayer& replayer, std::string strIn, std::string strOut,
                             bool bSeveralPorts)
    : m_replayer(replayer),
      m_strIn(std::move(strIn)),
      m_strOut(std::move(strOut)),
      m_bSeveralPorts(bSeveralPorts) {}

VideoObserver::~VideoObserver() = default;

void VideoObserver::BeforeFrame(int nPort, HDC hDC) {
    if (m_strIn.empty() || !m_strError.empty()) return;
    std::unique_ptr<VideoReader>& reader = m_readers[nPort];
    if (!reader) {
        const DcPixels p = PixelsOf(hDC);
        reader = std::make_unique<VideoReader>(m_strIn);
        if (!reader->Open(p.width, p.height, VideoRate(m_replayer.FrameRate(nPort)), m_strError)) return;
    }
    reader->Next(hDC, m_strError);
}

void VideoObserver::AfterFrame(int nPort, HDC hDC, const std::string&) {
    if (m_strOut.empty() || !m_strError.empty()) return;
    std::unique_ptr<VideoWriter>& writer = m_writers[nPort];
    if (!writer) {
        const DcPixels p = PixelsOf(hDC);
        writer = std::make_unique<VideoWriter>(PortVideoPath(m_strOut, nPort, m_bSeveralPorts));
        if (!writer->Open(p.width, p.height, VideoRate(m_replayer.FrameRate(nPort)), m_strError)) return;
    }
    writer->Write(hDC, m_strError);
}

bool VideoObserver::Finish(std::string& strError) {
    m_readers.clear();
    bool bOk = m_strError.empty();
    if (!bOk) strError = m_strError;
    for (auto& [nPort, writer] : m_writers) {
        std::string error;
        if (!writer->Finish(error) && bOk) {
            strError = error;
            bOk = false;
        }
    }
    return bOk;
}

std::string VideoObserver::Written() const {
    std::string out;
    for (const auto& [nPort, writer] : m_writers) {
        if (!out.empty()) out += ", ";
        out += writer->path() + " (" + std::to_string(writer->frames()) +
               (writer->frames() == 1 ? " frame)" : " frames)");
    }
    return out;
}

}  // namespace replay
