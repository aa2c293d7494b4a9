/*
 * Plays one scenario step against the component. RunStep first asks the host whether the step is
 * to be played, then branches on its kind: window, player and render steps go to the host, data
 * steps to the component's data callback, and calls to RunCall. A false answer ends the step with
 * the reason left to strError.
 */
#include "scenario/StepRunner.h"

#include <cstdint>
#include <cstring>

namespace scenario {

namespace {

bool Data(VKM::IOlvaneComponent* pComponent, StepHost& host, const Step& step, std::string& strError) {
    VKM::PortBinding* pBinding = host.Binding(step.nPort, strError);
    if (!pBinding) return false;
    // A fresh, writable copy (object records are rescaled in place), NUL-terminated past its
    // length so that a text block always ends.
    std::vector<uint8_t> block(step.vecBytes.size() + 8, 0);
    std::memcpy(block.data(), step.vecBytes.data(), step.vecBytes.size());
    // The length passed is the step's own, without the eight spare zero bytes.
    pComponent->GetDataCallback()(block.data(), step.nKind, static_cast<int>(step.vecBytes.size()),
                                  step.nParam, nullptr, pBinding);
    return true;
}

bool Call(VKM::IOlvaneComponent* pComponent, StepHost& host, const Step& step, std::string& strError) {
    CallContext ctx;
    ctx.pComponent = pComponent;
    // Operations without a port skip the host's preparation and run with only the component set in
    // ctx.
    if (OpTakesPort(step.op) && !host.PrepareCall(step, ctx, strError)) return false;
    const bool bOk = RunCall(ctx, step, strError);
    // Passed on before the result is returned, so files are noted for a failed call too.
    if (!ctx.vecMissingFiles.empty()) host.NoteMissingFiles(ctx.vecMissingFiles);
    if (!ctx.vecRefusedFiles.empty()) host.NoteRefusedFiles(ctx.vecRefusedFiles);
    return bOk;
}

}  // namespace

bool RunStep(VKM::IOlvaneComponent* pComponent, StepHost& host, const Step& step, std::string& strError) {
    // A step the host does not play counts as a success.
    if (!host.Plays(step)) return true;
    switch (step.kind) {
        case StepKind::Open:
            return host.OpenStep(step, strError);
        case StepKind::Close:
            return host.CloseStep(step, strError);
        case StepKind::Resize:
            return host.ResizeStep(step, strError);
        case StepKind::Player:
            return host.PlayerStep(step, strError);
        case StepKind::Render:
            return host.RenderStep(step, strError);
        case StepKind::Data:
            return Data(pComponent, host, step, strError);
        case StepKind::Call:
            return Call(pComponent, host, step, strError);
    }
    strError = "unknown step";
    return false;
}

}  // namespace scenario
