// The factory: creates the one component and owns it.
#pragma once

#include "olvane/Export.h"

namespace VKM {

class IOlvaneComponent;

class OLVANE_API COlvaneInstance {
public:
    COlvaneInstance();
    // Copies share the component; it is deleted once, when the last holder is destroyed.
    COlvaneInstance(const COlvaneInstance& other);
    COlvaneInstance& operator=(const COlvaneInstance& other);
#if defined(OLVANE_GNU_WINDOWS)
    // Slot 0, the platform's deleting destructor (see IOlvaneComponent.h): destroys the factory,
    // frees it too when bit 0 of nFlags is set, and answers its address.
    virtual void* DeletingDestructor(unsigned int nFlags);
    // GCC's two destructor entries, after slot 0.
#endif
    virtual ~COlvaneInstance();

    // The first call creates the component (and starts the overlay engine); later calls
    // answer the same pointer. Not thread-safe: call it once before using the component.
    IOlvaneComponent* CreateOlvaneInstance();

private:
    IOlvaneComponent* m_pComponent;
};

// Clients embed the factory: a table pointer and the component pointer, nothing more.
static_assert(sizeof(COlvaneInstance) == 2 * sizeof(void*));

}  // namespace VKM
