// A small Olvane client. It plays no video: a fake player stands in for the client's player and
// the port is bound to a host window, but every step goes through the component's real interface,
// and each line shows what the component answered.
#include <cstdio>
#include <string>

#include "olvane/Olvane.h"
#include "win32/window.h"

namespace {

// Answers a fixed frame rate and counts up the frame number on every question.
class FakePlayer : public VKM::IPlayer {
public:
    int GetFrameRate(int* pnFrameRate) override {
        *pnFrameRate = 25;
        return 0;
    }
    // The increment comes before the store, so the first answer is 1, the next 2. Nothing resets
    // the count, so it runs on when the same player is handed to a port opened again.
    int GetFrameNumber(int* pnFrameNumber) override {
        *pnFrameNumber = ++m_nFrame;
        return 0;
    }
    int Reserved(void*) override { return 0; }

private:
    int m_nFrame = 0;
};

void OnNotify(void* /*pInfo*/, int nParam, void* /*pUser*/) {
    std::printf("  notification fired with parameter %d\n", nParam);
}

// The call under test runs while the arguments are built, so anything it prints itself, such as a
// notification, appears above its own line. Labels are padded to 52 characters to align the
// arrows; a longer one is not cut but pushes its arrow right.
void Step(const std::string& what, const std::string& answer) {
    std::printf("%-52s -> %s\n", what.c_str(), answer.c_str());
}

std::string Int(int n) {
    return std::to_string(n);
}
std::string Bool(bool b) {
    return b ? "true" : "false";
}

// Accepts null because a lookup for an unregistered port is one of the cases shown. The player is
// compared by address, so "our" means the very object passed in.
std::string Describe(const VKM::PortBinding* pBinding, const FakePlayer* pPlayer) {
    if (pBinding == nullptr) return "null (port not registered)";
    char sz[160];
    // snprintf cuts the text at 159 characters plus the terminator, and the return copies it into
    // a string before the array goes away.
    std::snprintf(sz, sizeof(sz), "window %p, port %d, user parameter %d, data kind %d, %s player",
                  static_cast<void*>(pBinding->hWnd), pBinding->nPort, pBinding->nUserParam,
                  pBinding->nDataKind, pBinding->pPlayer == pPlayer ? "our" : "another");
    return sz;
}

}  // namespace

int main() {
    // The step labels spell out 1 and 2 as plain text, so changing either constant means changing
    // the labels too.
    constexpr int kPort = 1;
    constexpr int kUnopened = 2;
    // Declared outside the inner block so that it outlives the factory, whose port keeps a pointer
    // to it.
    FakePlayer player;
    // The window the port draws into: on this host a window is a rectangle the Win32 layer keeps.
    HWND hWnd = HostCreateWindow(704, 576);
    if (hWnd == nullptr) {
        std::fprintf(stderr, "no window could be made\n");
        return 1;
    }
    int nNotifyUser = 0;

    std::printf("Olvane example client\n\n");
    {
        // The inner block ends the factory's life before the final step is printed; pComp must not
        // be used beyond it.
        VKM::COlvaneInstance factory;
        VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
        Step("CreateOlvaneInstance()", pComp ? "the component (the engine is started)" : "null");
        if (pComp == nullptr) return 1;
        Step("CreateOlvaneInstance() again",
             factory.CreateOlvaneInstance() == pComp ? "the same component" : "another component");

        std::printf("\nA port\n");
        Step("OpenPort(1, window, player, user parameter 7)", Int(pComp->OpenPort(kPort, hWnd, &player, 7)));
        Step("GetPortContext(1)", Describe(pComp->GetPortContext(kPort), &player));
        // The user parameter is 8 here and was 7 before, so the next description tells which call
        // the binding came from.
        Step("OpenPort(1, ...) while it is open", Int(pComp->OpenPort(kPort, hWnd, &player, 8)));
        Step("GetPortContext(1)", Describe(pComp->GetPortContext(kPort), &player));

        std::printf("\nPer-port settings\n");
        Step("SetScaleMode(1, 1)  half-size coordinates", Int(pComp->SetScaleMode(kPort, 1)));
        Step("SetDefaultVideoSize(1, 704, 576)", Int(pComp->SetDefaultVideoSize(kPort, 704, 576)));
        // Green is the middle byte, 0xFF, so the value reads the same in RGB and BGR order.
        Step("SetPosReceiptColor(1, green)", Int(pComp->SetPosReceiptColor(kPort, 0x0000FF00)));
        Step("SetNotifyCallback(1, callback, 5, user)",
             Int(pComp->SetNotifyCallback(kPort, &OnNotify, 5, &nNotifyUser)));
        pComp->EnableNotify(kPort, true);
        Step("EnableNotify(1, true)", "(no answer)");
        Step("GetNotifyState(1)  no crowd count has arrived", Bool(pComp->GetNotifyState(kPort)));
        Step("SetDisplayGroup(1, 2, on)", Int(pComp->SetDisplayGroup(kPort, 2, 1)));
        Step("GetDataKind(1)  no object data has arrived", Int(pComp->GetDataKind(kPort)));

        std::printf("\nComponent-wide settings\n");
        pComp->SetPosReceiptMode(1);
        Step("SetPosReceiptMode(1)  for ports opened from now on", "(no answer)");
        Step("EnablePosReceipt(false)  open ports too", Int(pComp->EnablePosReceipt(false)));
        Step("SetInfoTextLabels(\"Entered\", \"Left\")", Int(pComp->SetInfoTextLabels("Entered", "Left")));
        Step("SetInfoTextLabels(null, \"Left\")  left unchanged",
             Int(pComp->SetInfoTextLabels(nullptr, "Left")));

        std::printf("\nA port that was never opened\n");
        Step("SetScaleMode(2, 1)", Int(pComp->SetScaleMode(kUnopened, 1)));
        Step("GetPortContext(2)", Describe(pComp->GetPortContext(kUnopened), &player));
        Step("GetNotifyState(2)", Bool(pComp->GetNotifyState(kUnopened)));
        Step("GetDataKind(2)", Int(pComp->GetDataKind(kUnopened)));

        std::printf("\nClosing\n");
        Step("ClosePort(1)", Int(pComp->ClosePort(kPort)));
        Step("GetPortContext(1)", Describe(pComp->GetPortContext(kPort), &player));
        Step("ClosePort(1) again", Int(pComp->ClosePort(kPort)));
        // The port is left open on purpose, so that the factory is destroyed with a port still
        // registered.
        Step("OpenPort(1, ...) again: a fresh painter", Int(pComp->OpenPort(kPort, hWnd, &player, 9)));
        Step("GetPortContext(1)", Describe(pComp->GetPortContext(kPort), &player));
    }
    // This answer is fixed text, not a value read back from the component.
    Step("factory destroyed", "engine shut down, port 1 closed");
    // Comes after the block because port 1 is still bound to this window until the factory is
    // gone.
    HostDestroyWindow(hWnd);
    return 0;
}
