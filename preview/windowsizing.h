#pragma once

#include <cstdint>

#include "preview/geometry.h"

namespace qtesk::preview {

// Outer edges and size of the main window that show the whole image below the controls, or cut
// the preview area off. 64 bits: an image of 2^31 - 1 bytes may ask for far more than a window
// can be.
struct WindowSize {
    std::int64_t right = 0;   // the outer right edge in client coordinates
    std::int64_t bottom = 0;  // the outer bottom edge
    std::int64_t outerWidth = 0;
    std::int64_t outerHeight = 0;

    bool operator==(const WindowSize&) const = default;
};

// window: the main window's outer rectangle and previewArea the preview area's, both in client
// coordinates.
WindowSize SizeForPreview(const Rect& window, const Rect& previewArea, bool previewOn,
                          std::int32_t width, std::int32_t height);

}  // namespace qtesk::preview
