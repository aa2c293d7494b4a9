// The members that a client built with the platform's own C++ compiler imports by their
// decorated names. Olvane.def exports each name as an alias of one of these functions, which
// give that ABI's contracts: constructors and copy assignment answer the object's address, and a
// destructor called by name destroys that class's part of the object without freeing it and
// without going through the table (a derived class's destructor calls it for its base).
#include "olvane/Export.h"

#if defined(OLVANE_GNU_WINDOWS)
#include <new>

#include "olvane/COlvaneInstance.h"
#include "olvane/IOlvaneComponent.h"
#include "olvane/IPlayer.h"

using VKM::COlvaneInstance;
using VKM::IOlvaneComponent;
using VKM::IPlayer;

// GCC's base-object constructors of the two abstract interfaces (they set the table pointer).
// C++ cannot construct an abstract class on memory of its own, so they are called by name.
extern "C" {
void OlvaneComponentBase(IOlvaneComponent* p) __asm__("_ZN3VKM16IOlvaneComponentC2Ev");
void OlvaneComponentBaseCopy(IOlvaneComponent* p, const IOlvaneComponent& o) __asm__(
    "_ZN3VKM16IOlvaneComponentC2ERKS0_");
void OlvanePlayerBase(IPlayer* p) __asm__("_ZN3VKM7IPlayerC2Ev");
void OlvanePlayerBaseCopy(IPlayer* p, const IPlayer& o) __asm__("_ZN3VKM7IPlayerC2ERKS0_");
}

extern "C" {

void* OlvaneFactoryConstruct(COlvaneInstance* p) {
    return new (p) COlvaneInstance();
}
void* OlvaneFactoryCopy(COlvaneInstance* p, const COlvaneInstance* pOther) {
    return new (p) COlvaneInstance(*pOther);
}
void* OlvaneFactoryAssign(COlvaneInstance* p, const COlvaneInstance* pOther) {
    return &(*p = *pOther);
}
void OlvaneFactoryDestroy(COlvaneInstance* p) {
    p->COlvaneInstance::~COlvaneInstance();
}
IOlvaneComponent* OlvaneFactoryCreate(COlvaneInstance* p) {
    return p->CreateOlvaneInstance();
}

void* OlvaneComponentConstruct(IOlvaneComponent* p) {
    OlvaneComponentBase(p);
    return p;
}
void* OlvaneComponentCopy(IOlvaneComponent* p, const IOlvaneComponent* pOther) {
    OlvaneComponentBaseCopy(p, *pOther);
    return p;
}
void* OlvaneComponentAssign(IOlvaneComponent* p, const IOlvaneComponent* pOther) {
    return &p->IOlvaneComponent::operator=(*pOther);
}
void OlvaneComponentDestroy(IOlvaneComponent* p) {
    p->IOlvaneComponent::~IOlvaneComponent();
}

void* OlvanePlayerConstruct(IPlayer* p) {
    OlvanePlayerBase(p);
    return p;
}
void* OlvanePlayerCopy(IPlayer* p, const IPlayer* pOther) {
    OlvanePlayerBaseCopy(p, *pOther);
    return p;
}
void* OlvanePlayerAssign(IPlayer* p, const IPlayer* pOther) {
    return &p->IPlayer::operator=(*pOther);
}
void OlvanePlayerDestroy(IPlayer* p) {
    p->IPlayer::~IPlayer();
}

}  // extern "C"

#endif
