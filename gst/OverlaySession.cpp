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
    // The bitmap exists, so the rows are aligned arrays of 32-bit pixels; the loops are plain
    // enough for the compiler to do many pixels at once.
    auto rowOf = [&](int y) { return reinterpret_cast<uint32_t*>(pPixels + ptrdiff_t(y) * nStride); };
    const bool bKept = topByte == TopByte::Kept;
    // A frame whose top bytes are all one value other than GDI's 0 (0xFF from most converters and
    // decoders) already tells drawn pixels apart, and gets that value back where nothing was drawn:
    // a read of the frame before drawing and one pass after, instead of a pass before and after.
    // A layer needs every drawn pixel found, and an icon blended over 0xFF leaves 0xFF (what
    // converters give): a layer is marked first whatever it holds.
    uint32_t nAll = 0xFFFFFFFFu, nAny = 0;
    for (int y = 0; y < nHeight && bKept; ++y) {
        const uint32_t* __restrict row = rowOf(y);
        for (int x = 0; x < nWidth; ++x) {
            nAll &= row[x];
            nAny |= row[x];
        }
    }
    const bool bUniform = bKept && (nAll >> 24) == (nAny >> 24) && (nAll >> 24) != 0;
    const uint32_t nUntouched = bUniform ? nAll >> 24 : kUntouched;
    if (!bUniform && bKept) m_vecTopBytes.resize(size_t(nWidth) * nHeight);
    for (int y = 0; y < nHeight && !bUniform; ++y) {
        uint32_t* __restrict row = rowOf(y);
        if (bKept) {
            uint8_t* __restrict saved = m_vecTopBytes.data() + size_t(y) * nWidth;
            for (int x = 0; x < nWidth; ++x) {
                const uint32_t v = row[x];
                saved[x] = uint8_t(v >> 24);
                row[x] = (v & 0x00FFFFFFu) | (kUntouched << 24);
            }
        } else {
            for (int x = 0; x < nWidth; ++x) row[x] = (row[x] & 0x00FFFFFFu) | (kUntouched << 24);
        }
    }
    HGDIOBJ hOld = SelectObject(m_hDC, hBitmap);
    if (hOld && hOld != HGDI_ERROR) {
        Draw(m_hDC, render);
        SelectObject(m_hDC, hOld);
    }
    DeleteObject(hBitmap);
    for (int y = 0; y < nHeight; ++y) {
        uint32_t* __restrict row = rowOf(y);
        if (bUniform && bKept) {
            for (int x = 0; x < nWidth; ++x) {
                const uint32_t v = row[x];
                row[x] = (v >> 24) == nUntouched ? v : v | 0xFF000000u;
            }
        } else if (bKept) {
            const uint8_t* __restrict saved = m_vecTopBytes.data() + size_t(y) * nWidth;
            for (int x = 0; x < nWidth; ++x) {
                const uint32_t v = row[x], own = saved[x];  // read unconditionally, so it vectorises
                row[x] = (v & 0x00FFFFFFu) | (((v >> 24) == kUntouched ? own : 0xFFu) << 24);
            }
        } else {
            for (int x = 0; x < nWidth; ++x) {
                const uint32_t v = row[x];
                row[x] = (v & 0x00FFFFFFu) | ((v >> 24) == nUntouched ? 0u : 0xFF000000u);
            }
            // The runs of a layer's coverage, passing over four clear pixels at a time.
            for (int x = 0; pvecDrawn && x < nWidth;) {
                if (x + 4 <= nWidth && ((row[x] | row[x + 1] | row[x + 2] | row[x + 3]) >> 24) == 0) {
                    x += 4;
                    continue;
                }
                if ((row[x] >> 24) == 0) {
                    ++x;
                    continue;
                }
                const int nFirst = x;
                while (x < nWidth && (row[x] >> 24) != 0) ++x;
                pvecDrawn->push_back({y, nFirst, x});
            }
        }
    }
    return true;
}

}  // namespace olvgst
