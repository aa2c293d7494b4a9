#include "OverlaySession.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "win32/win32.h"

namespace olvgst {

namespace {

// The ports claimed by the sessions of this process.
struct PortClaims {
    std::mutex mutex;
    std::set<int> ports;
};
PortClaims& Claims() {
    static PortClaims* const claims = new PortClaims;  // never destroyed: sessions may outlive statics
    return *claims;
}

}  // namespace

OverlaySession::OverlaySession(int nPort, Listener listener)
    : m_nPort(nPort), m_listener(std::move(listener)) {}

OverlaySession::~OverlaySession() {
    Shutdown();
    if (m_bClaimed) {
        std::lock_guard lock(Claims().mutex);
        Claims().ports.erase(m_nPort);
    }
}

bool OverlaySession::ClaimPort(std::string& strError) {
    if (m_bClaimed) return true;
    std::lock_guard lock(Claims().mutex);
    if (!Claims().ports.insert(m_nPort).second) {
        strError =
            "port " + std::to_string(m_nPort) +
            " is drawn by another olvaneoverlay element in this process; give each element a port of its own";
        return false;
    }
    m_bClaimed = true;
    return true;
}

OverlaySession::Load OverlaySession::LoadScenario(const std::string& strPath, std::string& strError) {
    std::error_code ec;
    if (std::filesystem::is_directory(strPath, ec)) {
        strError = strPath + ": is a folder, not a scenario file";
        return Load::Unreadable;
    }
    std::FILE* file = std::fopen(strPath.c_str(), "rb");
    if (!file) {
        strError = strPath + ": cannot be read: " + std::strerror(errno);
        return Load::Unreadable;
    }
    std::string text;
    char buffer[1 << 16];
    size_t n;
    errno = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const int nReadErrno = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (nReadErrno) {
        strError = strPath + ": cannot be read: " + std::strerror(nReadErrno);
        return Load::Unreadable;
    }
    scenario::Scenario scenario;
    scenario::ReadError error;
    // Image paths in the scenario are relative to its own folder, as for the replay tool.
    const std::string strBaseDir = std::filesystem::path(strPath).parent_path().string();
    if (!scenario::ReadScenario(text, strBaseDir, scenario, error)) {
        strError = strPath + ":" + std::to_string(error.nLine) + ": " + error.strMessage;
        return Load::Invalid;
    }
    m_strScenarioPath = strPath;
    m_scenario = std::move(scenario);
    m_nNextStep = 0;
    m_nFramesLeft = 0;
    return Load::Read;
}

bool OverlaySession::ScenarioNamesPort() const {
    for (const scenario::Step& step : m_scenario.vecSteps)
        if (step.nPort == m_nPort &&
            (step.kind != scenario::StepKind::Call || scenario::OpTakesPort(step.op)))
            return true;
    return false;
}

bool OverlaySession::Open(int nWidth, int nHeight, std::string& strError) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    if (m_hWnd) {
        // The window follows the frames: the component and the engine read its size per frame.
        HostResizeWindow(m_hWnd, nWidth, nHeight);
        return true;
    }
    if (!m_factory) {
        m_factory = std::make_unique<VKM::COlvaneInstance>();
        m_pComponent = m_factory->CreateOlvaneInstance();
        if (!m_pComponent) {
            m_factory.reset();
            strError = "the component could not be created";
            return false;
        }
    }
    m_hDC = CreateCompatibleDC(nullptr);
    m_hWnd = HostCreateWindow(nWidth, nHeight);
    if (!m_hDC || !m_hWnd) {
        strError = "cannot create a window and a device context";
        return false;
    }
    return RunStepsBeforeOpen(strError) && OpenPort(strError);
}

bool OverlaySession::OpenPort(std::string& strError) {
    const int nResult = m_pComponent->OpenPort(m_nPort, m_hWnd, &m_player, 0);
    if (nResult != 0) {
        strError = "OpenPort(" + std::to_string(m_nPort) + ") answered " + std::to_string(nResult);
        return false;
    }
    m_pBinding = m_pComponent->GetPortContext(m_nPort);
    if (m_listener.onOpened) m_listener.onOpened(m_pComponent, m_pBinding, m_pComponent->GetDataCallback());
    return true;
}

void OverlaySession::ClosePort() {
    if (!m_pBinding) return;
    // The application's callbacks for the port stop before ClosePort, as the client's rule wants.
    if (m_listener.onClosing) m_listener.onClosing(m_pComponent);
    m_pComponent->ClosePort(m_nPort);
    m_pBinding = nullptr;
}

void OverlaySession::Shutdown() {
    ClosePort();
    m_factory.reset();  // shuts the engine down
    m_pComponent = nullptr;
    if (m_hWnd) HostDestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_hDC) DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_nNextStep = 0;
    m_nFramesLeft = 0;
}

bool OverlaySession::Plays(const scenario::Step& step) const {
    // Steps of other ports belong to other windows; this element draws one port.
    if (step.kind == scenario::StepKind::Call)
        return !scenario::OpTakesPort(step.op) || step.nPort == m_nPort;
    return step.nPort == m_nPort;
}

bool OverlaySession::OpenStep(const scenario::Step&, std::string& strError) {
    // The port is open since the first caps, at the frames' size; a scenario that closed it
    // opens it again.
    return m_pBinding || OpenPort(strError);
}

bool OverlaySession::CloseStep(const scenario::Step&, std::string&) {
    ClosePort();
    return true;
}

// The window follows the caps; rate and numbers come from the stream.
bool OverlaySession::ResizeStep(const scenario::Step&, std::string&) {
    return true;
}

bool OverlaySession::PlayerStep(const scenario::Step&, std::string&) {
    return true;
}

// This port's render steps are taken by NextFrame before they reach the runner.
bool OverlaySession::RenderStep(const scenario::Step&, std::string&) {
    return true;
}

VKM::PortBinding* OverlaySession::Binding(int nPort, std::string& strError) {
    if (!m_pBinding) strError = "port " + std::to_string(nPort) + " is not open";
    return m_pBinding;
}

// A call goes to the component as it stands, with no notification target of the session's.
bool OverlaySession::PrepareCall(const scenario::Step&, scenario::CallContext&, std::string&) {
    return true;
}

bool OverlaySession::RunStep(const scenario::Step& step, std::string& strError) {
    if (scenario::RunStep(m_pComponent, *this, step, strError)) return true;
    strError = m_strScenarioPath + ":" + std::to_string(step.nLine) + ": " + strError;
    return false;
}

bool OverlaySession::RunStepsBeforeOpen(std::string& strError) {
    const std::vector<scenario::Step>& steps = m_scenario.vecSteps;
    size_t nOpen = m_nNextStep;
    while (nOpen < steps.size() &&
           !(steps[nOpen].kind == scenario::StepKind::Open && steps[nOpen].nPort == m_nPort))
        ++nOpen;
    // A scenario that never opens the port has it open from the first caps, before every step.
    if (nOpen == steps.size()) return true;
    // So the settings that reach only the ports opened after them (the receipt mode) reach this
    // one exactly when they reach it in the replay tool.
    while (m_nNextStep < nOpen)
        if (!RunStep(steps[m_nNextStep++], strError)) return false;
    ++m_nNextStep;  // the open step: the port opens now, at the frames' size
    return true;
}

bool OverlaySession::PassFrame(int nFrameNumber, std::string& strError) {
    m_player.m_nFrameNumber = nFrameNumber > 0 ? nFrameNumber : 1;
    Render render;
    return NextFrame(render, strError);
}

bool OverlaySession::NextFrame(Render& render, std::string& strError) {
    while (m_nFramesLeft == 0 && m_nNextStep < m_scenario.vecSteps.size()) {
        const scenario::Step& step = m_scenario.vecSteps[m_nNextStep++];
        if (step.kind == scenario::StepKind::Render && step.nPort == m_nPort) {
            m_nFramesLeft = step.nFrames;
            m_render = Render{step.bTyped, step.nDrawType};
            break;
        }
        if (!RunStep(step, strError)) return false;
    }
    if (m_nFramesLeft > 0) {
        --m_nFramesLeft;
        render = m_render;
    } else {
        render = Render{};  // past the scenario's end every frame is drawn as it stands
    }
    return true;
}

void OverlaySession::Draw(HDC hDC, const Render& render) {
    if (render.bTyped)
        m_pComponent->GetDrawCallbackEx()(m_nPort, render.nDrawType, hDC, m_pComponent);
    else
        m_pComponent->GetDrawCallback()(m_nPort, hDC, m_pComponent);
}

namespace {

// GDI leaves the top byte 0 where it draws and a copied picture's 0 too; an alpha blend makes it
// the source's alpha over what was there. Starting every pixel at 1 tells all of them apart from
// the pixels nothing touched, which 0xFF would not (a blend over 0xFF stays 0xFF).
constexpr uint32_t kUntouched = 0x01u;

uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void StorePixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

}  // namespace

bool OverlaySession::DrawFrame(uint8_t* pPixels, int nWidth, int nHeight, int nStride, TopByte topByte,
                               int nFrameNumber, std::string& strError, std::vector<DrawnRun>* pvecDrawn) {
    if (pvecDrawn) pvecDrawn->clear();
    m_player.m_nFrameNumber = nFrameNumber > 0 ? nFrameNumber : 1;
    Render render;
    if (!NextFrame(render, strError)) return false;
    if (!m_pBinding || !m_hDC) return true;  // closed by the scenario: the frame passes undrawn
    if (nWidth != m_nWidth || nHeight != m_nHeight) {
        strError = "a frame of another size than the caps";
        return false;
    }
    HBITMAP hBitmap = HostCreateBitmapOnMemory(pPixels, nWidth, nHeight, nStride);
    if (!hBitmap) {
        // As the engine leaves out what it cannot make a pen for: the frame passes undrawn, and
        // the stream goes on (memory that is short now, or a buffer the layer cannot address).
        ++m_nUndrawn;
        return true;
    }
    const bool bKept = topByte == TopByte::Kept;
    if (bKept) m_vecTopBytes.resize(size_t(nWidth) * nHeight);
    for (int y = 0; y < nHeight; ++y) {
        uint8_t* row = pPixels + ptrdiff_t(y) * nStride;
        uint8_t* saved = bKept ? m_vecTopBytes.data() + size_t(y) * nWidth : nullptr;
        for (int x = 0; x < nWidth; ++x) {
            const uint32_t v = LoadPixel(row + 4 * x);
            if (saved) saved[x] = uint8_t(v >> 24);
            StorePixel(row + 4 * x, (v & 0x00FFFFFFu) | (kUntouched << 24));
        }
    }
    HGDIOBJ hOld = SelectObject(m_hDC, hBitmap);
    if (hOld && hOld != HGDI_ERROR) {
        Draw(m_hDC, render);
        SelectObject(m_hDC, hOld);
    }
    DeleteObject(hBitmap);
    for (int y = 0; y < nHeight; ++y) {
        uint8_t* row = pPixels + ptrdiff_t(y) * nStride;
        const uint8_t* saved = bKept ? m_vecTopBytes.data() + size_t(y) * nWidth : nullptr;
        int nRun = -1;  // the first pixel of the run of drawn pixels being passed
        for (int x = 0; x < nWidth; ++x) {
            const uint32_t v = LoadPixel(row + 4 * x);
            const bool bDrawn = (v >> 24) != kUntouched;
            const uint32_t top = bDrawn ? 0xFFu : saved ? saved[x] : 0u;
            StorePixel(row + 4 * x, (v & 0x00FFFFFFu) | (top << 24));
            if (bDrawn == (nRun >= 0)) continue;
            if (bDrawn) {
                nRun = x;
            } else {
                if (pvecDrawn) pvecDrawn->push_back({y, nRun, x});
                nRun = -1;
            }
        }
        if (nRun >= 0 && pvecDrawn) pvecDrawn->push_back({y, nRun, nWidth});
    }
    return true;
}

}  // namespace olvgst
