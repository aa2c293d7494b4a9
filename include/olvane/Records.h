// The client's overlay records and the crowd-map record handed to the client. The layouts
// are part of the interface: a wide string is 32 bytes and a vector 24 on x64. On Windows the
// strings are the platform compiler's std::wstring and std::string; GCC clients and the
// component hold them as PlatformString, the same bytes. On Linux client and component are
// built against the same standard library and hold its own strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "olvane/Export.h"
#include "win32/types.h"
#if defined(OLVANE_GNU_WINDOWS)
#include "olvane/PlatformString.h"
#endif

#if defined(_MSC_VER) && defined(_ITERATOR_DEBUG_LEVEL) && _ITERATOR_DEBUG_LEVEL != 0
#error "Olvane's records hold release-layout strings and vectors: build with _ITERATOR_DEBUG_LEVEL=0"
#endif

namespace VKM {

// UTF-16 text, the wide string of the interface, and the narrow string of image file paths.
#if defined(OLVANE_GNU_WINDOWS)
using WString = PlatformString<wchar_t>;
using String = PlatformString<char>;
#else
using WString = WSTRING;
using String = std::string;
#endif

// One text label, in device pixels of the video window.
struct TextInfo {
    int nX = 0;         // anchor x
    int nY = 0;         // anchor y; the text is centred vertically on it
    int nFontSize = 0;  // font height is nFontSize * 3200 / 1024; -1: a 32nd of the window height
    WString strText;    // UTF-16
    COLORREF clrText = 0;
    bool bMarker = false;  // text 6 pixels beside the anchor (the circle element also draws a ring)
    bool bShow = false;    // drawn only when true
};

// One closed outline with a caption at its first vertex.
struct LineInfo {
    COLORREF clrLine = 0;  // pen and caption colour
    int nLineWidth = 0;    // pen width, handed to GDI unchanged
    int nOrder = 0;        // ascending key is the drawing order
    std::vector<POINT> vecPoints;
    WString strText;  // caption
};

// One open polyline.
struct PolylineInfo {
    COLORREF clrLine = 0;
    int nLineWidth = 0;
    int nOrder = 0;
    std::vector<POINT> vecPoints;
};

// One icon placement.
struct ImageInfo {
    int nX = 0;              // icon centre x
    int nY = 0;              // icon centre y
    int nImageType = 0;      // 0, 1 or 2; any other value uses path 3
    bool bAltImage = false;  // take the icon from the second set of paths
    int nOrder = 0;
    bool bShow = false;
};

// Handed to the notification callback when a crowd map arrives.
struct CrowdMapInfo {
    int nGridDim1 = 0;
    int nGridDim2 = 0;
    const void* pData = nullptr;  // start of the whole count block
};

static_assert(sizeof(TextInfo) == 56, "TextInfo layout");
static_assert(offsetof(TextInfo, nFontSize) == 8 && offsetof(TextInfo, strText) == 16 &&
                  offsetof(TextInfo, clrText) == 48 && offsetof(TextInfo, bMarker) == 52 &&
                  offsetof(TextInfo, bShow) == 53,
              "TextInfo offsets");
static_assert(sizeof(LineInfo) == 72, "LineInfo layout");
static_assert(offsetof(LineInfo, nOrder) == 8 && offsetof(LineInfo, vecPoints) == 16 &&
                  offsetof(LineInfo, strText) == 40,
              "LineInfo offsets");
static_assert(sizeof(PolylineInfo) == 40, "PolylineInfo layout");
static_assert(offsetof(PolylineInfo, vecPoints) == 16, "PolylineInfo offsets");
static_assert(sizeof(ImageInfo) == 24, "ImageInfo layout");
static_assert(offsetof(ImageInfo, bAltImage) == 12 && offsetof(ImageInfo, nOrder) == 16 &&
                  offsetof(ImageInfo, bShow) == 20,
              "ImageInfo offsets");

}  // namespace VKM
