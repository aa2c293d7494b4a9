// Video in and out of a replay, through GStreamer: a camera recording as the picture under each
// port's overlays, and each port's frames written as a video.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Replayer.h"

namespace replay {

// Makes GStreamer ready; false (with strError) when it cannot start.
bool StartGStreamer(std::string& strError);

// Whether FILE decodes to at least one video frame: the error names the file and what is wrong.
bool ProbeVideo(const std::string& strPath, std::string& strError);

// Whether FILE's extension names a container we write (.mp4 and .mkv H.264, .webm VP8) and its
// elements are installed; the error names a missing element and the package that has it.
bool CheckVideoOut(const std::string& strPath, std::string& strError);

// FILE as is for one port; FILE with "-P" before its extension when several ports write.
std::string PortVideoPath(const std::string& strPath, int nPort, bool bSeveralPorts);

class VideoReader;
class VideoWriter;

// Lays the next decoded frame under each port's overlays before it is drawn, and hands each
// drawn frame to the port's video writer. Readers and writers are made at a port's first frame,
// at its window size and frame rate, and kept by port number across a port's reopening.
class VideoObserver : public FrameObserver {
public:
    // strIn, strOut: empty for none. bSeveralPorts: whether output names carry the port.
    VideoObserver(const Replayer& replayer, std::string strIn, std::string strOut, bool bSeveralPorts);
    ~VideoObserver() override;

    void BeforeFrame(int nPort, HDC hDC) override;
    void AfterFrame(int nPort, HDC hDC, const std::string& strPath) override;

    // Ends every video written; false with the first error. The error of a frame (a decoder or
    // encoder that failed) is kept until then, and later frames are left alone.
    bool Finish(std::string& strError);
    // The files written with their frame counts, as the summary shows them ("out.mp4 (50 frames)").
    std::string Written() const;
    const std::string& error() const { return m_strError; }

private:
    const Replayer& m_replayer;
    std::string m_strIn, m_strOut;
    bool m_bSeveralPorts;
    std::map<int, std::unique_ptr<VideoReader>> m_readers;
    std::map<int, std::unique_ptr<VideoWriter>> m_writers;
    std::string m_strError;
};

}  // namespace replay
