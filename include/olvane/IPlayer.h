// The client's video player, as the component sees it.
#pragma once

#include "olvane/Export.h"

namespace VKM {

class OLVANE_API IPlayer {
public:
    IPlayer();
    IPlayer(const IPlayer&);
    IPlayer& operator=(const IPlayer&);
    virtual ~IPlayer();

    // Writes the current frame rate; the component ignores the result.
    virtual int GetFrameRate(int* pnFrameRate) = 0;
    // Writes the number of the frame being rendered; the component ignores the result.
    virtual int GetFrameNumber(int* pnFrameNumber) = 0;
    // Reserved for the player's own use; the component never calls it.
    virtual int Reserved(void* pArg) = 0;
};

}  // namespace VKM
