// One port of the component drawn on frames that a host owns (the buffers of a video pipeline):
// the component, a window of the frames' size, a player that answers the stream's frame rate and
// the number of the frame being drawn, and optionally a scenario played against the frames.
// Free of GStreamer, so that the element is only glue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/StillPlayer.h"
#include "olvane/Olvane.h"
#include "scenario/Scenario.h"
#include "scenario/StepRunner.h"

namespace olvgst {

class OverlaySession : private scenario::StepHost {
public:
    // What the host hears: the port was opened (the application may feed it from now on), and
    // the port is about to close (the application stops its callbacks before returning).
    struct Listener {
        std::function<void(VKM::IOlvaneComponent*, VKM::PortBinding*, VKM::DataCallback)> onOpened;
        std::function<void(VKM::IOlvaneComponent*)> onClosing;
    };

    OverlaySession(int nPort, Listener listener);
    ~OverlaySession() override;
    OverlaySession(const OverlaySession&) = delete;
    OverlaySession& operator=(const OverlaySession&) = delete;

    // Claims the port for this session in the process until the session ends. The engine knows
    // a port by its number alone, so a second session on the number would take over the first's
    // engine port and close it for both: it is refused instead, with strError saying so.
    bool ClaimPort(std::string& strError);

    // Reads and checks a scenario; on failure strError is "FILE:LINE: what", or "FILE: what"
    // with the system's reason when the file cannot be read.
    enum class Load { Read, Unreadable, Invalid };
    Load LoadScenario(const std::string& strPath, std::string& strError);
    // Whether the scenario has a step for this session's port (a call that names no port is not).
    bool ScenarioNamesPort() const;

    // Makes the component on first use and opens the port over a window of this size; a second
    // call with the port open resizes the window instead.
    bool Open(int nWidth, int nHeight, std::string& strError);
    // Closes the port (telling the listener first) and shuts the component down.
    void Shutdown();

    void SetFrameRate(int nFrameRate) { m_player.m_nFrameRate = nFrameRate > 0 ? nFrameRate : 25; }

    // What becomes of each pixel's top byte (the alpha of BGRA, the padding of BGRx), which the
    // drawing itself leaves meaningless: Kept, the frame's own where nothing was drawn and 0xFF
    // where something was; Coverage, 0xFF where drawn and 0 elsewhere, a layer to blend.
    enum class TopByte { Kept, Coverage };
    // Pixels [nFirst, nLast) of row nY.
    struct DrawnRun {
        int nY, nFirst, nLast;
    };

    // Runs the scenario's steps due before this frame and draws the port's overlays on the
    // caller's 32-bit BGRx or BGRA pixels in place; pvecDrawn, given with Coverage, receives the
    // runs of pixels drawn on, row by row. nFrameNumber is what the player answers (at least 1).
    // False, with strError "FILE:LINE: what", when a scenario step fails.
    bool DrawFrame(uint8_t* pPixels, int nWidth, int nHeight, int nStride, TopByte topByte, int nFrameNumber,
                   std::string& strError, std::vector<DrawnRun>* pvecDrawn = nullptr);

    // Runs the scenario's steps due before this frame, as DrawFrame does, and draws nothing.
    bool PassFrame(int nFrameNumber, std::string& strError);

    // Frames left undrawn since the last call, because no surface could be made over them.
    int TakeUndrawn() { return std::exchange(m_nUndrawn, 0); }

    bool IsOpen() const { return m_pBinding != nullptr; }
    VKM::IOlvaneComponent* component() const { return m_pComponent; }

private:
    struct Render {
        bool bTyped = false;
        int nDrawType = 16;
    };

    bool OpenPort(std::string& strError);
    void ClosePort();
    // Runs steps up to the next frame of this port; answers how that frame is drawn.
    bool NextFrame(Render& render, std::string& strError);
    // Runs the steps before the scenario's first open of this port, which the replay tool plays
    // before that port exists, and takes the open step itself.
    bool RunStepsBeforeOpen(std::string& strError);
    bool RunStep(const scenario::Step& step, std::string& strError);
    // The step runner's host: the steps of this port (and the calls that name none), played on
    // the one window this session keeps.
    bool Plays(const scenario::Step& step) const override;
    bool OpenStep(const scenario::Step& step, std::string& strError) override;
    bool CloseStep(const scenario::Step& step, std::string& strError) override;
    bool ResizeStep(const scenario::Step& step, std::string& strError) override;
    bool PlayerStep(const scenario::Step& step, std::string& strError) override;
    bool RenderStep(const scenario::Step& step, std::string& strError) override;
    VKM::PortBinding* Binding(int nPort, std::string& strError) override;
    bool PrepareCall(const scenario::Step& step, scenario::CallContext& ctx, std::string& strError) override;
    void Draw(HDC hDC, const Render& render);

    const int m_nPort;
    bool m_bClaimed = false;
    Listener m_listener;
    std::unique_ptr<VKM::COlvaneInstance> m_factory;
    VKM::IOlvaneComponent* m_pComponent = nullptr;
    VKM::PortBinding* m_pBinding = nullptr;
    HWND m_hWnd = nullptr;
    HDC m_hDC = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    host::StillPlayer m_player;  // read by the application's data callbacks while frames are drawn

    std::string m_strScenarioPath;
    scenario::Scenario m_scenario;
    size_t m_nNextStep = 0;
    int m_nFramesLeft = 0;  // of the render step being played
    Render m_render;
    int m_nUndrawn = 0;
    std::vector<uint8_t> m_vecTopBytes;  // the frame's own top bytes while it is drawn on
};

}  // namespace olvgst
