#include "Replayer.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "host/Canvas.h"
#include "host/StillPlayer.h"
#include "quillet/quillet.h"
#include "win32/win32.h"

namespace replay {

struct Replayer::Port {
    int nPort = 0;
    std::unique_ptr<host::Canvas> canvas;
    Picture background;        // the still at the window's size
    host::StillPlayer player;  // the scenario sets its frame rate; its frame number goes up per frame
    VKM::PortBinding* pBinding = nullptr;
    Replayer* pOwner = nullptr;
};

namespace {

// Set from a signal handler: a lock-free atomic is what a handler may touch.
std::atomic<int> g_nInterrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Six digits are a minimum width and keep the names in frame order: port 2, frame 15 gives
// port2-000015.png. The index is the port's own frame count, not the scenario's.
std::string FrameName(int nPort, long long nIndex) {
    char name[64];
    std::snprintf(name, sizeof name, "port%d-%06lld.png", nPort, nIndex);
    return name;
}

// The system's reason for a failed write, when it gave one.
std::string Reason(int nErrno) {
    return nErrno ? std::strerror(nErrno) : "the picture could not be encoded";
}

// An empty folder leaves the bare name, and a trailing slash is not doubled: "out" and "out/" both
// give "out/port2-000015.png".
std::string Join(const std::string& strDir, const std::string& strName) {
    if (strDir.empty() || strDir.back() == '/') return strDir + strName;
    return strDir + "/" + strName;
}

}  // namespace

void RequestInterrupt(int nSignal) {
    g_nInterrupt.store(nSignal);
}

int InterruptRequested() {
    return g_nInterrupt.load();
}

Replayer::Replayer(const Options& options, Picture background, bool bProgress)
    : m_options(options), m_background(std::move(background)), m_bProgress(bProgress) {}

Replayer::~Replayer() {
    // The component closes the ports still open; their windows and surfaces go after it.
    m_factory.reset();
    m_pComponent = nullptr;
    m_mapPorts.clear();
    if (m_pTrace) {
        QltSetTrace(nullptr, nullptr);
        std::fclose(m_pTrace);
    }
}

// Static, so the counter is reached through the Port given as the user pointer. A notification
// that carries a null user pointer is not counted.
void Replayer::OnNotify(void*, int, void* pUser) {
    if (auto* port = static_cast<Port*>(pUser)) ++port->pOwner->m_summary.nNotifications;
}

void Replayer::OnTrace(const char* szJsonLine, void* pUser) {
    auto* self = static_cast<Replayer*>(pUser);
    if (!self || !self->m_pTrace || !szJsonLine) return;
    // The write is tried first, so later lines still go out after a failure, but only the first
    // reason is kept. EIO stands in when errno is 0, because a nonzero m_nTraceErrno is what marks
    // the trace as failed.
    if ((std::fputs(szJsonLine, self->m_pTrace) < 0 || std::fputc('\n', self->m_pTrace) == EOF) &&
        !self->m_nTraceErrno)
        self->m_nTraceErrno = errno ? errno : EIO;
    ++self->m_summary.nTraceLines;
}

bool Replayer::Run(const scenario::Scenario& scenario, scenario::ReadError& error) {
    // What will be drawn and written, for the progress bar and the contact sheet's spacing.
    long long nToWrite = 0;
    {
        std::map<int, long long> index;
        for (const scenario::Step& step : scenario.vecSteps)
            if (step.kind == scenario::StepKind::Render)
                for (int i = 0; i < step.nFrames; ++i)
                    if (++index[step.nPort] % m_options.nEvery == 0 && !m_options.strOutDir.empty())
                        ++nToWrite;
    }
    m_progress = std::make_unique<Progress>(scenario.nFramesTotal, m_bProgress);
    if (!m_options.strSheet.empty()) m_sheet = std::make_unique<ContactSheet>(nToWrite);

    if (!m_options.strTrace.empty()) {
        m_pTrace = std::fopen(m_options.strTrace.c_str(), "w");
        if (!m_pTrace) {
            error = scenario::ReadError{
                0, "cannot write the trace to " + m_options.strTrace + ": " + std::strerror(errno)};
            return false;
        }
        // Before the component exists, so that the engine's start-up is traced too.
        QltSetTrace(&Replayer::OnTrace, this);
    }

    m_factory = std::make_unique<VKM::COlvaneInstance>();
    m_pComponent = m_factory->CreateOlvaneInstance();
    if (!m_pComponent) {
        error = scenario::ReadError{0, "the component could not be created"};
        return false;
    }

    for (const scenario::Step& step : scenario.vecSteps) {
        // Interrupted: the frames drawn so far are written, so the run ends here as a finished one
        // does (the component shut down, the trace closed on a whole line, the sheet written).
        if (InterruptRequested()) break;
        m_summary.nInterruptedAtLine = step.nLine;
        std::string strError;
        if (!scenario::RunStep(m_pComponent, *this, step, strError)) {
            m_progress->Clear();
            error = scenario::ReadError{step.nLine, strError};
            return false;
        }
        ++m_summary.nSteps;
    }
    // A signal during the last step (between its frames) interrupts the run too.
    m_summary.nInterruptedBy = InterruptRequested();
    if (!m_summary.nInterruptedBy) m_summary.nInterruptedAtLine = 0;
    m_progress->Clear();

    // Shut the component down now, so that the trace holds its cleanup.
    m_factory.reset();
    m_pComponent = nullptr;
    if (m_pTrace) {
        QltSetTrace(nullptr, nullptr);
        errno = 0;
        if (std::fclose(m_pTrace) != 0 && !m_nTraceErrno) m_nTraceErrno = errno ? errno : EIO;
        m_pTrace = nullptr;
        if (m_nTraceErrno) {
            error = scenario::ReadError{
                0, "cannot write the trace to " + m_options.strTrace + ": " + std::strerror(m_nTraceErrno)};
            return false;
        }
    }
    // No frame to show (--every above every port's frame count) is not a failed replay: the
    // summary says so and no sheet is written.
    if (m_sheet && m_sheet->size() > 0) {
        if (!m_sheet->Write(m_options.strSheet)) {
            error = scenario::ReadError{
                0, "cannot write the contact sheet " + m_options.strSheet + ": " + Reason(errno)};
            return false;
        }
        m_summary.bSheetWritten = true;
    }
    return true;
}

int Replayer::FrameRate(int nPort) const {
    auto it = m_mapPorts.find(nPort);
    return it == m_mapPorts.end() ? 25 : it->second->player.m_nFrameRate.load();
}

// Tells a port that was closed from one that never existed, to give the more useful message.
// strError is touched only when null is returned.
Replayer::Port* Replayer::Find(int nPort, std::string& strError) {
    auto it = m_mapPorts.find(nPort);
    if (it != m_mapPorts.end()) return it->second.get();
    auto closed = m_mapClosedAt.find(nPort);
    if (closed != m_mapClosedAt.end())
        strError = "port " + std::to_string(nPort) + " is not open (line " + std::to_string(closed->second) +
                   " closed it)";
    else
        strError = "port " + std::to_string(nPort) + " was never opened";
    return nullptr;
}

bool Replayer::PlayerStep(const scenario::Step& step, std::string& strError) {
    Port* port = Find(step.nPort, strError);
    if (!port) return false;
    if (step.nFrameRate) port->player.m_nFrameRate = *step.nFrameRate;
    if (step.nFrameNumber) port->player.m_nFrameNumber = *step.nFrameNumber;
    return true;
}

// The port's canvas at this size: made with its window on opening, a new surface on resizing; and
// the still scaled to it.
bool Replayer::MakeCanvas(Port& port, int nWidth, int nHeight, std::string& strError) {
    bool bSurface = false;
    if (port.canvas) {
        bSurface = port.canvas->Resize(nWidth, nHeight);
    } else {
        port.canvas = std::make_unique<host::Canvas>(nWidth, nHeight);
        if (!port.canvas->wnd()) {
            strError = "cannot create a window";
            return false;
        }
        bSurface = port.canvas->ok();
    }
    if (!bSurface) {
        strError = "cannot make a " + std::to_string(nWidth) + "x" + std::to_string(nHeight) + " surface";
        return false;
    }
    port.background = m_background.pixels.empty() ? NeutralPattern(nWidth, nHeight)
                                                  : ScalePicture(m_background, nWidth, nHeight);
    return true;
}

bool Replayer::OpenStep(const scenario::Step& step, std::string& strError) {
    if (m_mapPorts.count(step.nPort)) {
        strError = "port " + std::to_string(step.nPort) + " is open already";
        return false;
    }
    if (m_mapPorts.size() >= static_cast<size_t>(scenario::kMaxOpenPorts)) {
        strError = "more than " + std::to_string(scenario::kMaxOpenPorts) + " ports open at once";
        return false;
    }
    auto port = std::make_unique<Port>();
    port->nPort = step.nPort;
    port->pOwner = this;
    if (step.nFrameRate) port->player.m_nFrameRate = *step.nFrameRate;
    if (!MakeCanvas(*port, step.nWidth, step.nHeight, strError)) return false;
    const int nResult =
        m_pComponent->OpenPort(step.nPort, port->canvas->wnd(), &port->player, step.nUserParam);
    if (nResult != 0) {
        strError = "OpenPort answered " + std::to_string(nResult);
        return false;
    }
    // The client takes the binding once and hands it to its data source as the user context.
    port->pBinding = m_pComponent->GetPortContext(step.nPort);
    m_mapClosedAt.erase(step.nPort);
    m_mapPorts[step.nPort] = std::move(port);
    ++m_summary.nPortsOpened;
    return true;
}

bool Replayer::CloseStep(const scenario::Step& step, std::string& strError) {
    Port* port = Find(step.nPort, strError);
    if (!port) return false;
    const int nResult = m_pComponent->ClosePort(step.nPort);
    m_mapPorts.erase(step.nPort);
    m_mapClosedAt[step.nPort] = step.nLine;
    if (nResult != 0) {
        strError = "ClosePort answered " + std::to_string(nResult);
        return false;
    }
    return true;
}

bool Replayer::ResizeStep(const scenario::Step& step, std::string& strError) {
    Port* port = Find(step.nPort, strError);
    if (!port) return false;
    return MakeCanvas(*port, step.nWidth, step.nHeight, strError);
}

bool Replayer::RenderStep(const scenario::Step& step, std::string& strError) {
    Port* port = Find(step.nPort, strError);
    if (!port) return false;
    const VKM::DrawCallback pfnDraw = m_pComponent->GetDrawCallback();
    const VKM::DrawCallbackEx pfnDrawEx = m_pComponent->GetDrawCallbackEx();
    host::Surface& surface = port->canvas->surface();
    for (int i = 0; i < step.nFrames; ++i) {
        FillSurface(surface, port->background);
        if (m_pObserver) m_pObserver->BeforeFrame(port->nPort, surface.dc());
        if (step.bTyped)
            pfnDrawEx(port->nPort, step.nDrawType, surface.dc(), m_pComponent);
        else
            pfnDraw(port->nPort, surface.dc(), m_pComponent);
        ++port->player.m_nFrameNumber;
        ++m_summary.nFramesRendered;

        const long long nIndex = ++m_mapFrameIndex[port->nPort];
        std::string strPath;
        if (!m_options.strOutDir.empty() && nIndex % m_options.nEvery == 0) {
            const std::string strName = FrameName(port->nPort, nIndex);
            strPath = Join(m_options.strOutDir, strName);
            errno = 0;
            if (!HostWriteBitmapPng(surface.bitmap(), strPath.c_str())) {
                strError = "cannot write " + strPath + ": " + Reason(errno);
                return false;
            }
            ++m_summary.nFramesWritten;
            m_summary.setFramesWritten.insert(strName);
            if (m_sheet) m_sheet->Add(surface.bits(), surface.width(), surface.height(), strName);
        }
        if (m_pObserver) m_pObserver->AfterFrame(port->nPort, surface.dc(), strPath);
        m_progress->Advance();
        if (InterruptRequested()) break;  // the run's loop ends the replay before the next step
    }
    return true;
}

VKM::PortBinding* Replayer::Binding(int nPort, std::string& strError) {
    Port* port = Find(nPort, strError);
    return port ? port->pBinding : nullptr;
}

bool Replayer::PrepareCall(const scenario::Step& step, scenario::CallContext& ctx, std::string& strError) {
    Port* port = Find(step.nPort, strError);
    if (!port) return false;
    ctx.pfnNotify = &Replayer::OnNotify;
    ctx.pNotifyUser = port;
    return true;
}

void Replayer::NoteMissingFiles(const std::vector<std::string>& vecPaths) {
    Note(vecPaths, m_setMissingNoted, "not found");
}

void Replayer::NoteRefusedFiles(const std::vector<std::string>& vecPaths) {
    Note(vecPaths, m_setRefusedNoted,
         "is not a picture the image class draws (BMP, GIF, JPEG, PNG, TIFF or ICO, at most 4096 pixels a "
         "side "
         "and 2^21 in all)");
}

// Once a file, however many calls name it.
void Replayer::Note(const std::vector<std::string>& vecPaths, std::set<std::string>& setNoted,
                    const char* szWhat) {
    for (const std::string& path : vecPaths)
        if (setNoted.insert(path).second) {
            m_progress->Clear();
            std::fprintf(stderr, "olvane-replay: note: icon file %s %s; the component draws nothing for it\n",
                         path.c_str(), szWhat);
        }
}

}  // namespace replay
