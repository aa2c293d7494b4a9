// Runs a scenario through the component as a client does: the factory, one window, memory DC
// and player per port, the data callback with the port's binding, the draw callbacks per frame,
// and one PNG file per frame written.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "Options.h"
#include "Picture.h"
#include "Progress.h"
#include "olvane/Olvane.h"
#include "scenario/Scenario.h"
#include "scenario/StepRunner.h"

namespace replay {

struct Summary {
    long long nSteps = 0;
    long long nFramesRendered = 0;
    long long nFramesWritten = 0;
    long long nTraceLines = 0;
    long long nNotifications = 0;
    int nPortsOpened = 0;
    bool bSheetWritten = false;
    int nInterruptedBy = 0;                  // the signal that ended the run early; 0 when none did
    int nInterruptedAtLine = 0;              // the line of the last step played, when one did
    std::set<std::string> setFramesWritten;  // the names of the PNG frames written
};

// Asks every replay to end after the frame it is drawing, as the signal nSignal does; safe to
// call from a signal handler. The replay then ends as a finished one does.
void RequestInterrupt(int nSignal);
// The signal asked for by RequestInterrupt; 0 when none was.
int InterruptRequested();

// Sees every frame of a replay: before it is drawn (the background is laid) and after it is
// drawn and, when it is one to keep, written to strPath (empty otherwise).
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void BeforeFrame(int nPort, HDC hDC) = 0;
    virtual void AfterFrame(int nPort, HDC hDC, const std::string& strPath) = 0;
};

class Replayer : private scenario::StepHost {
public:
    // background: drawn under every frame, scaled to each window; empty for the neutral pattern.
    Replayer(const Options& options, Picture background, bool bProgress);
    ~Replayer() override;
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // Runs every step in order; stops at the first that fails, with its line and what is wrong.
    bool Run(const scenario::Scenario& scenario, scenario::ReadError& error);
    const Summary& summary() const { return m_summary; }

    void SetObserver(FrameObserver* pObserver) { m_pObserver = pObserver; }
    // The frame rate the port's player answers now; 25 for a port that is not open.
    int FrameRate(int nPort) const;

private:
    struct Port;

    // The steps of every port, played through the step runner.
    bool Plays(const scenario::Step&) const override { return true; }
    bool OpenStep(const scenario::Step& step, std::string& strError) override;
    bool CloseStep(const scenario::Step& step, std::string& strError) override;
    bool ResizeStep(const scenario::Step& step, std::string& strError) override;
    bool PlayerStep(const scenario::Step& step, std::string& strError) override;
    bool RenderStep(const scenario::Step& step, std::string& strError) override;
    VKM::PortBinding* Binding(int nPort, std::string& strError) override;
    bool PrepareCall(const scenario::Step& step, scenario::CallContext& ctx, std::string& strError) override;
    void NoteMissingFiles(const std::vector<std::string>& vecPaths) override;
    void NoteRefusedFiles(const std::vector<std::string>& vecPaths) override;
    void Note(const std::vector<std::string>& vecPaths, std::set<std::string>& setNoted, const char* szWhat);
    bool MakeCanvas(Port& port, int nWidth, int nHeight, std::string& strError);
    Port* Find(int nPort, std::string& strError);

    static void OnNotify(void* pInfo, int nParam, void* pUser);
    static void OnTrace(const char* szJsonLine, void* pUser);

    Options m_options;
    Picture m_background;
    bool m_bProgress;
    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<ContactSheet> m_sheet;
    FILE* m_pTrace = nullptr;
    int m_nTraceErrno = 0;  // the first failed trace write's reason
    std::unique_ptr<VKM::COlvaneInstance> m_factory;
    VKM::IOlvaneComponent* m_pComponent = nullptr;
    std::map<int, std::unique_ptr<Port>> m_mapPorts;
    std::map<int, int> m_mapClosedAt;  // port number to the line that closed it
    Summary m_summary;
    std::map<int, long long> m_mapFrameIndex;  // frames a port number has drawn, across reopening
    FrameObserver* m_pObserver = nullptr;
    std::set<std::string> m_setMissingNoted;  // icon files already reported missing
    std::set<std::string> m_setRefusedNoted;  //   ... and refused
};

}  // namespace replay
