// The module-wide default style of the info-text element.
#pragma once

#include "win32/types.h"

namespace VKM {

struct InfoTextStyle {
    int nFontHeight;  // font height for a window 1024 pixels wide
    POINT ptFirst;    // first line, in a virtual 1024 x 768 space
    POINT ptSecond;   // second line, same space
    char szFirstLabel[25];
    char szSecondLabel[25];
    COLORREF clrInfoText;
};

// A copy of the module's one style record, set up at load. Writers and readers meet on the
// client's and the drawing threads, so the record is only reached under its own lock.
InfoTextStyle GetInfoTextStyle();

// Copies both labels (at most 24 characters each) when both are non-null; else changes nothing.
void SetDefaultInfoTextLabels(const char* szFirst, const char* szSecond);

}  // namespace VKM
