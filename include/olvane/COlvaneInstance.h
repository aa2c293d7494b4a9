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
