// Plays one step of a scenario against the component. The data and call steps are played the
// same way for every host; the steps that concern a host's windows, surfaces and players go to
// the host, which the replay tool keeps for many ports and the GStreamer element for one.
#pragma once

#include <string>
#include <vector>

#include "olvane/Olvane.h"
#include "scenario/Step.h"

namespace scenario {

class StepHost {
public:
    virtual ~StepHost() = default;

    // Whether this host plays the step at all: a host that draws one port passes over the steps
    // of the others.
    virtual bool Plays(const Step& step) const = 0;

    virtual bool OpenStep(const Step& step, std::string& strError) = 0;
    virtual bool CloseStep(const Step& step, std::string& strError) = 0;
    virtual bool ResizeStep(const Step& step, std::string& strError) = 0;
    virtual bool PlayerStep(const Step& step, std::string& strError) = 0;
    virtual bool RenderStep(const Step& step, std::string& strError) = 0;

    // The binding of an open port, which the port's data source hands the data callback as its
    // user context; null, with strError saying why, when the port is not open.
    virtual VKM::PortBinding* Binding(int nPort, std::string& strError) = 0;
    // Before a call on an operation that names a port: the notification target it installs
    // (none by default); false, with strError, when the host cannot call on that port.
    virtual bool PrepareCall(const Step& step, CallContext& ctx, std::string& strError) = 0;
    // Icon files that a call named and that do not exist.
    virtual void NoteMissingFiles(const std::vector<std::string>& vecPaths) { (void)vecPaths; }
    // Icon files that a call named and that the image class refuses (not a picture it reads, or
    // larger than an icon).
    virtual void NoteRefusedFiles(const std::vector<std::string>& vecPaths) { (void)vecPaths; }
};

// Plays the step; false, with strError saying what is wrong, when it fails.
bool RunStep(VKM::IOlvaneComponent* pComponent, StepHost& host, const Step& step, std::string& strError);

}  // namespace scenario
