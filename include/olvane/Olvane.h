// Everything a client needs: the factory, the component interface, the player interface,
// the binding record, the callback types and the overlay records.
#pragma once

#include "olvane/COlvaneInstance.h"
#include "olvane/Callbacks.h"
#include "olvane/IOlvaneComponent.h"
#include "olvane/IPlayer.h"
#include "olvane/PortBinding.h"
#include "olvane/Records.h"
