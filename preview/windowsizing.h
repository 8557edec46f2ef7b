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

// Where the preview goes in a window of its size, in client coordinates: the view with its scroll
// bars, and within it from its top-left corner the part that shows the image.
struct PreviewPlace {
    Rect view;
    std::int32_t shownWidth = 0;
    std::int32_t shownHeight = 0;
    bool horizontalBar = false;
    bool verticalBar = false;

    bool operator==(const PreviewPlace&) const = default;
};

// extent: the image's rectangle (PreviewExtent). room: where the image may reach, the margin
// kept, which may lie past the client area when the frame is wider than the margin; client: the
// client area. An image within the room is shown whole, where it is, without bars, as when
// nothing scrolled; one that is not scrolls within what of the room is seen, each bar taking
// barExtent pixels beside the image when the room has them, else from what is shown.
PreviewPlace PlacePreview(const Rect& extent, const Rect& room, const Rect& client,
                          std::int32_t barExtent);

}  // namespace qtesk::preview
