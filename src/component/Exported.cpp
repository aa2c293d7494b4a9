// The exported classes' own members: the factory, and the trivial special members of the two
// interfaces.
#include <new>

#include "component/COlvane.h"
#include "olvane/COlvaneInstance.h"
#include "olvane/IPlayer.h"

namespace VKM {

IOlvaneComponent::IOlvaneComponent() = default;
IOlvaneComponent::IOlvaneComponent(const IOlvaneComponent&) = default;
IOlvaneComponent& IOlvaneComponent::operator=(const IOlvaneComponent&) = default;
IOlvaneComponent::~IOlvaneComponent() = default;

IPlayer::IPlayer() = default;
IPlayer::IPlayer(const IPlayer&) = default;
IPlayer& IPlayer::operator=(const IPlayer&) = default;
IPlayer::~IPlayer() = default;

namespace {

#if defined(OLVANE_GNU_WINDOWS)
// Slot 0 of the platform's layout, through GCC's own virtual destructor: the whole object of
// whatever class derives, freed by the deleting entry or only destroyed by the complete one.
template <typename T>
void* DeleteOrDestroy(T* p, unsigned int nFlags) {
    void* pSelf = p;
    if (nFlags & 1u)
        delete p;
    else
        p->~T();
    return pSelf;
}
#endif

// The factory only ever holds a component it created itself, so the cast is exact.
void Hold(IOlvaneComponent* p) {
    if (p) static_cast<COlvane*>(p)->m_nHolders.fetch_add(1);
}

void Release(IOlvaneComponent* p) {
    if (p && static_cast<COlvane*>(p)->m_nHolders.fetch_sub(1) == 1) delete p;
}

}  // namespace

// Copies share one component through the count it keeps: as the factory keeps a single pointer,
// each copy's destructor would otherwise delete the same component again.
COlvaneInstance::COlvaneInstance() : m_pComponent(nullptr) {}

COlvaneInstance::COlvaneInstance(const COlvaneInstance& other) : m_pComponent(other.m_pComponent) {
    Hold(m_pComponent);
}

COlvaneInstance& COlvaneInstance::operator=(const COlvaneInstance& other) {
    if (this != &other && m_pComponent != other.m_pComponent) {
        Hold(other.m_pComponent);
        Release(m_pComponent);
        m_pComponent = other.m_pComponent;
    }
    return *this;
}

#if defined(OLVANE_GNU_WINDOWS)
void* IOlvaneComponent::DeletingDestructor(unsigned int nFlags) {
    return DeleteOrDestroy(this, nFlags);
}
void* IPlayer::DeletingDestructor(unsigned int nFlags) {
    return DeleteOrDestroy(this, nFlags);
}
void* COlvaneInstance::DeletingDestructor(unsigned int nFlags) {
    // Bit 1 is the array form the platform's compiler calls for delete[]: the element count lies
    // in the size_t before the first element; the factories go last to first, the block (bit 0)
    // is freed from the count, and the count's address is the answer.
    if (nFlags & 2u) {
        size_t* pCount = reinterpret_cast<size_t*>(this) - 1;
        for (size_t i = *pCount; i-- > 0;) (this + i)->COlvaneInstance::~COlvaneInstance();
        if (nFlags & 1u) ::operator delete[](pCount);
        return pCount;
    }
    return DeleteOrDestroy(this, nFlags);
}
#endif

COlvaneInstance::~COlvaneInstance() {
    Release(m_pComponent);
    m_pComponent = nullptr;
}

IOlvaneComponent* COlvaneInstance::CreateOlvaneInstance() {
    if (m_pComponent == nullptr) {
        // Out of memory answers null, and a later call tries again.
        m_pComponent = new (std::nothrow) COlvane();
        Hold(m_pComponent);
    }
    return m_pComponent;
}

}  // namespace VKM
