// Placeholder until the decoders land: blocks are dropped.
#include "decode/DataCallback.h"

namespace VKM::Callbacks {
void DataCallback(void*, int, int, int, void*, void*) {}
}  // namespace VKM::Callbacks
