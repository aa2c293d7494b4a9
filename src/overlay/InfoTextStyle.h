// The module-wide default style of the info-text element.
#pragma once

#include "win32/types.h"

namespace VKM {

struct InfoTextStyle {
    int nFontHeight;        // font height for a window 1024 pixels wide
    POINT ptFirst;          // first line, in a virtual 1024 x 768 space
    POINT ptSecond;         // second line, same space
    char szFirstLabel[25];
    char szSecondLabel[25];
    COLORREF clrInfoText;
};

// The one style record of the module, set up at load.
InfoTextStyle& DefaultInfoTextStyle();

// Copies both labels (at most 24 characters each) when both are non-null; else changes nothing.
void SetDefaultInfoTextLabels(const char* szFirst, const char* szSecond);

}  // namespace VKM
