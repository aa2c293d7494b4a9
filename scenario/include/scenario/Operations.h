// The component's interface operations as the scenario names them: one row per operation
// holds its name, what it answers, whether it names a port, how its arguments are read from a
// "call" step and how the component is called with them. Adding an operation is one row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvane/Callbacks.h"

namespace VKM {
class IOlvaneComponent;
}

namespace scenario {

// The interface operations, in slot order.
enum class Op {
    GetDataCallback = 1,
    GetDrawCallback,
    GetDrawCallbackEx,
    GetPortContext,
    OpenPort,
    ClosePort,
    SetRuleConfig,
    InputEventInfo,
    SetInfoTextLabels,
    SetDisplayGroup,
    QueryObjectContext,
    SetObjectColor,
    QueryObjectContextEx,
    SetElementColor,
    GetDataKind,
    EnablePolylineOverlay,
    SetPolylineOverlay,
    EnableLineOverlay,
    SetLineOverlay,
    EnableTextOverlay,
    SetTextOverlay,
    EnableCircleOverlay,
    SetCircleOverlay,
    SetPosReceiptMode,
    SetPosReceiptColor,
    EnablePosReceipt,
    SetImageOverlay,
    EnableImageOverlay,
    UpdateImageOverlay,
    SetScaleMode,
    SetDefaultVideoSize,
    SetNotifyCallback,
    GetNotifyState,
    EnableNotify,
};

// What an operation answers, and so what "expect" may compare.
enum class ResultKind { None, Int, Bool, Pointer };

struct Step;
class Members;

// What a call needs besides its step.
struct CallContext {
    VKM::IOlvaneComponent* pComponent = nullptr;
    VKM::NotifyCallback pfnNotify = nullptr;   // what SetNotifyCallback installs
    void* pNotifyUser = nullptr;               //   ... and its user pointer
    std::string strError;                      // set when the call could not be made
    std::vector<std::string> vecMissingFiles;  // icon files named that do not exist
    std::vector<std::string> vecRefusedFiles;  //   ... and that exist but the image class refuses
};

struct OpRow {
    Op op;
    const char* szName;
    ResultKind result;
    bool bPort;
    // Reads the operation's own members of a "call" step (the port is read already).
    void (*pfnRead)(Members& m, Step& s, const std::string& strBaseDir);
    // Calls the component; answers what "expect" compares (a bool or pointer as 1 or 0).
    long long (*pfnCall)(CallContext& ctx, const Step& s);
};

// The row of an operation; null for a value outside the enumeration.
const OpRow* FindOp(Op op);
const OpRow* FindOp(std::string_view name);

bool OpTakesPort(Op op);

// Makes a "call" step's call and compares its answer with the step's "expect"; false, with
// strError saying what is wrong, when the call cannot be made or answers otherwise. The tool
// and the overlay element play calls alike through it.
bool RunCall(CallContext& ctx, const Step& step, std::string& strError);

}  // namespace scenario
