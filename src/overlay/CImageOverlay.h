// The image element: icons loaded from image files and drawn at their placements.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/DMutex.h"
#include "olvane/Records.h"
#include "overlay/COverlayElement.h"
#include "win32/types.h"

namespace VKM {

class CImageOverlay : public COverlayElement {
public:
    int SetImagePaths(const std::vector<std::string>& vecPaths);
    int SetImages(const std::vector<ImageInfo>& vecImages);
    int Enable(bool bEnable);
    void Draw(HDC hDC);

    DMutex m_mutex;
    std::vector<ImageInfo> m_vecImages;
    std::atomic<bool> m_bShow{true};
    std::vector<std::string> m_vecImagePath;
};

}  // namespace VKM
