/*
 * Keeps the one style record and hands it out by value, so a caller can draw from its copy without
 * holding the lock.
 */
#include "overlay/InfoTextStyle.h"

#include "base/DMutex.h"
#include "base/DStr.h"

namespace VKM {

namespace {

InfoTextStyle g_stuInfoTextStyle = {32, {0, 0}, {0, 48}, "", "", 0x00FFFF00};

DMutex& StyleMutex() {
    // Built on the first call, so the lock is ready even for a caller running during static
    // initialisation.
    static DMutex s_mutex;
    return s_mutex;
}

}  // namespace

InfoTextStyle GetInfoTextStyle() {
    DMutexGuard guard(StyleMutex());
    return g_stuInfoTextStyle;
}

void SetDefaultInfoTextLabels(const char* szFirst, const char* szSecond) {
    if (szFirst == nullptr || szSecond == nullptr) return;
    DMutexGuard guard(StyleMutex());
    DStr::strcpy_x(g_stuInfoTextStyle.szFirstLabel, sizeof(g_stuInfoTextStyle.szFirstLabel), szFirst);
    DStr::strcpy_x(g_stuInfoTextStyle.szSecondLabel, sizeof(g_stuInfoTextStyle.szSecondLabel), szSecond);
}

}  // namespace VKM
