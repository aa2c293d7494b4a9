// The client's video player, as the component sees it. Slot 0 is its virtual destructor (see
// IOlvaneComponent.h for the form GCC is given on Windows), slots 1 to 3 its operations.
#pragma once

#include "olvane/Export.h"

namespace VKM {

class OLVANE_API IPlayer {
public:
    IPlayer();
    IPlayer(const IPlayer&);
    IPlayer& operator=(const IPlayer&);
#if defined(OLVANE_GNU_WINDOWS)
    // Slot 0: destroys the player through its destructor, frees it too when bit 0 of nFlags is
    // set, and answers its address. The component never calls it.
    virtual void* DeletingDestructor(unsigned int nFlags);
#else
    virtual ~IPlayer();
#endif

    // Writes the current frame rate; the component ignores the result.
    virtual int GetFrameRate(int* pnFrameRate) = 0;
    // Writes the number of the frame being rendered; the component ignores the result.
    virtual int GetFrameNumber(int* pnFrameNumber) = 0;
    // Reserved for the player's own use; the component never calls it.
    virtual int Reserved(void* pArg) = 0;

#if defined(OLVANE_GNU_WINDOWS)
    // GCC's two destructor entries, after the platform's four slots.
    virtual ~IPlayer();
#endif
};

}  // namespace VKM
