// Placeholder until the render pass lands: nothing is drawn.
#include "painter/DrawCallbacks.h"
#include "painter/IvsPaint.h"

namespace VKM {
void CIvsPaint::Render(int, HDC, HWND, bool) {}
}  // namespace VKM

namespace VKM::Callbacks {
void DrawCallback(int, HDC, void*) {}
void DrawCallbackEx(int, int, HDC, void*) {}
}  // namespace VKM::Callbacks
