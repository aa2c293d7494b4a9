// Creates the factory, opens a port, reads its binding back and closes it, through nothing but
// the installed headers and libraries. Exits non-zero when an answer is not the expected one.
#include <cstdio>

#include "olvane/Olvane.h"

namespace {

class Player : public VKM::IPlayer {
public:
    int GetFrameRate(int* pnFrameRate) override {
        *pnFrameRate = 25;
        return 0;
    }
    int GetFrameNumber(int* pnFrameNumber) override {
        *pnFrameNumber = 1;
        return 0;
    }
    int Reserved(void*) override { return 0; }
};

int Check(bool bOk, const char* szWhat) {
    std::printf("%s: %s\n", szWhat, bOk ? "ok" : "FAILED");
    return bOk ? 0 : 1;
}

}  // namespace

int main() {
    Player player;
    VKM::COlvaneInstance factory;
    VKM::IOlvaneComponent* pComp = factory.CreateOlvaneInstance();
    if (Check(pComp != nullptr, "CreateOlvaneInstance")) return 1;

    int nFailed = Check(pComp->OpenPort(3, nullptr, &player, 42) == 0, "OpenPort(3)");
    const VKM::PortBinding* pBinding = pComp->GetPortContext(3);
    nFailed += Check(pBinding != nullptr && pBinding->nPort == 3 && pBinding->nUserParam == 42 &&
                         pBinding->pPlayer == &player,
                     "GetPortContext(3)");
    nFailed += Check(pComp->ClosePort(3) == 0, "ClosePort(3)");
    nFailed += Check(pComp->GetPortContext(3) == nullptr, "GetPortContext(3) after the close");
    return nFailed == 0 ? 0 : 1;
}
