// Drawing comes with the Win32 layer's device contexts, pens and text; until then a frame is
// counted and nothing is drawn on it.
#include "Draw.h"

namespace quillet {

bool frame_size(HDC, HWND, int& nWidth, int& nHeight) {
    nWidth = nHeight = 0;
    return false;
}

DrawCounts draw_snapshot(const FrameSnapshot&, HDC, int, int) {
    return {};
}

}  // namespace quillet
