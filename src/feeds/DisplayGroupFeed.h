// Display groups, switched together in the engine.
#pragma once

namespace VKM {

// The track value sent for display group 3.
constexpr int kTrackOn = 25;
constexpr int kTrackCommand = 1;

namespace Feeds {

// Switches display group nKind (1, 2 or 3; any other is ignored) on or off on the port's
// engine. Always 0.
int SetDisplayGroup(int nPort, int nKind, int bEnable);

}  // namespace Feeds

}  // namespace VKM
