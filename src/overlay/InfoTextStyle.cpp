#include "overlay/InfoTextStyle.h"

#include "base/DStr.h"

namespace VKM {

namespace {
InfoTextStyle g_stuInfoTextStyle = {32, {0, 0}, {0, 48}, "", "", 0x00FFFF00};
}

InfoTextStyle& DefaultInfoTextStyle() { return g_stuInfoTextStyle; }

void SetDefaultInfoTextLabels(const char* szFirst, const char* szSecond) {
    if (szFirst == nullptr || szSecond == nullptr) return;
    DStr::strcpy_x(g_stuInfoTextStyle.szFirstLabel, sizeof(g_stuInfoTextStyle.szFirstLabel), szFirst);
    DStr::strcpy_x(g_stuInfoTextStyle.szSecondLabel, sizeof(g_stuInfoTextStyle.szSecondLabel), szSecond);
}

}  // namespace VKM
