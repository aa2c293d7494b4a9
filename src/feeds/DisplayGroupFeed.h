// Display groups, switched together in the engine.
#pragma once

namespace VKM {

// The track value sent for display group 3.
constexpr int kTrackOn = 25;
constexpr int kTrackCommand = 1;

}  // namespace VKM
