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
void OlvaneComponentBaseCopy(IOlvaneComponent* p,
                             const IOlvaneComponent& o) __asm__("_ZN3VKM16IOlvaneComponentC2ERKS0_");
void OlvanePlayerBase(IPlayer* p) __asm__("_ZN3VKM7IPlayerC2Ev");
void OlvanePlayerBaseCopy(IPlayer* p, const IPlayer& o) __asm__("_ZN3VKM7IPlayerC2ERKS0_");
}

namespace {

// Copy assignment and the destructor called by name, of T's own part: no dispatch.
template <typename T>
void* AssignPart(T* p, const T* pOther) {
    return &p->T::operator=(*pOther);
}
template <typename T>
void DestroyPart(T* p) {
    p->T::~T();
}
// A base constructor of GCC's, answering the object's address.
template <typename T, typename... A>
void* ConstructPart(void (*construct)(T*, A...), T* p, A... args) {
    construct(p, args...);
    return p;
}

}  // namespace

extern "C" {

void* OlvaneFactoryConstruct(COlvaneInstance* p) {
    return new (p) COlvaneInstance();
}
void* OlvaneFactoryCopy(COlvaneInstance* p, const COlvaneInstance* pOther) {
    return new (p) COlvaneInstance(*pOther);
}
void* OlvaneFactoryAssign(COlvaneInstance* p, const COlvaneInstance* pOther) {
    return AssignPart(p, pOther);
}
void OlvaneFactoryDestroy(COlvaneInstance* p) {
    DestroyPart(p);
}
IOlvaneComponent* OlvaneFactoryCreate(COlvaneInstance* p) {
    return p->CreateOlvaneInstance();
}

void* OlvaneComponentConstruct(IOlvaneComponent* p) {
    return ConstructPart(&OlvaneComponentBase, p);
}
void* OlvaneComponentCopy(IOlvaneComponent* p, const IOlvaneComponent* pOther) {
    return ConstructPart<IOlvaneComponent, const IOlvaneComponent&>(&OlvaneComponentBaseCopy, p, *pOther);
}
void* OlvaneComponentAssign(IOlvaneComponent* p, const IOlvaneComponent* pOther) {
    return AssignPart(p, pOther);
}
void OlvaneComponentDestroy(IOlvaneComponent* p) {
    DestroyPart(p);
}

void* OlvanePlayerConstruct(IPlayer* p) {
    return ConstructPart(&OlvanePlayerBase, p);
}
void* OlvanePlayerCopy(IPlayer* p, const IPlayer* pOther) {
    return ConstructPart<IPlayer, const IPlayer&>(&OlvanePlayerBaseCopy, p, *pOther);
}
void* OlvanePlayerAssign(IPlayer* p, const IPlayer* pOther) {
    return AssignPart(p, pOther);
}
void OlvanePlayerDestroy(IPlayer* p) {
    DestroyPart(p);
}

}  // extern "C"

#endif
