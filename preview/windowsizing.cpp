#include "preview/windowsizing.h"

#include <algorithm>

namespace qtesk::preview {

WindowSize SizeForPreview(const Rect& window, const Rect& previewArea, bool previewOn,
                          std::int32_t width, std::int32_t height) {
    // The preview area's distance from the left edge is also the margin right and below.
    const std::int64_t margin = previewArea.left;
    WindowSize size;
    if (previewOn) {
        size.bottom = std::int64_t{previewArea.top} + height + margin;
        size.right = std::max<std::int64_t>(previewArea.right, margin + width) + margin;
    } else {
        size.bottom = previewArea.top;
        size.right = std::int64_t{previewArea.right} + margin;
    }
    size.outerWidth = size.right - window.left;
    size.outerHeight = size.bottom - window.top;
    return size;
}

}  // namespace qtesk::preview
