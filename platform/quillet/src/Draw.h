// Drawing one frame's snapshot on a device context.
#pragma once

#include "Port.h"
#include "win32/types.h"

namespace quillet {

struct DrawCounts {
    int rules = 0;
    int objects = 0;
    int texts = 0;
    int event = 0;
};

// The size the analysis and text spaces are stretched onto: the window's, else the DC's surface.
bool frame_size(HDC hDC, HWND hWnd, int& nWidth, int& nHeight);

// Draws with the DC's state saved around each primitive: pens, fonts, text color, background
// mode and current position are as the caller left them afterwards.
DrawCounts draw_snapshot(const FrameSnapshot& frame, HDC hDC, int nWidth, int nHeight);

}  // namespace quillet
