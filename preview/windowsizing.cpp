/*
 * Computes the window size that shows the whole preview, and the view and scroll bars to use when
 * the room is too small for it. The two functions share no state and work only on the rectangles
 * passed in. Sums are made in 64 bits, so a large image cannot overflow them.
 */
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
        // The window never gets narrower than the preview area needs: with margin 10, area right
        // 300 and width 400, this is max(300, 410) + 10 = 420.
        size.right = std::max<std::int64_t>(previewArea.right, margin + width) + margin;
    } else {
        size.bottom = previewArea.top;
        size.right = std::int64_t{previewArea.right} + margin;
    }
    size.outerWidth = size.right - window.left;
    size.outerHeight = size.bottom - window.top;
    return size;
}

PreviewPlace PlacePreview(const Rect& extent, const Rect& room, const Rect& client,
                          std::int32_t barExtent) {
    if (extent.IsEmpty()) {
        return {};
    }
    if (extent.right <= room.right && extent.bottom <= room.bottom) {
        return {extent, extent.Width(), extent.Height(), false, false};
    }
    const Rect seen = Intersect(room, client);
    // Never left of or above the extent, so the view cannot get a negative size.
    const std::int64_t roomRight = std::max(seen.right, extent.left);
    const std::int64_t roomBottom = std::max(seen.bottom, extent.top);
    // A bar for one side takes room from the other, which may then need its own bar.
    bool horizontal = extent.right > roomRight;
    bool vertical = extent.bottom > roomBottom;
    // Flags only go from false to true. A 200 x 100 image at 0,0 in a 150 x 110 room with bars of
    // 17 needs the horizontal bar, and then 100 + 17 > 110 brings the vertical one.
    for (int pass = 0; pass < 2; ++pass) {
        horizontal =
            horizontal || std::int64_t{extent.right} + (vertical ? barExtent : 0) > roomRight;
        vertical =
            vertical || std::int64_t{extent.bottom} + (horizontal ? barExtent : 0) > roomBottom;
    }
    PreviewPlace place;
    place.horizontalBar = horizontal;
    place.verticalBar = vertical;
    place.view = {extent.left, extent.top,
                  static_cast<std::int32_t>(std::min<std::int64_t>(
                      std::int64_t{extent.right} + (vertical ? barExtent : 0), roomRight)),
                  static_cast<std::int32_t>(std::min<std::int64_t>(
                      std::int64_t{extent.bottom} + (horizontal ? barExtent : 0), roomBottom))};
    // The bars lie inside the view, so their share comes off: 150 - 17 = 133 columns in that
    // example. Zero when the view is narrower than the bar.
    place.shownWidth = std::max(0, place.view.Width() - (vertical ? barExtent : 0));
    place.shownHeight = std::max(0, place.view.Height() - (horizontal ? barExtent : 0));
    return place;
}

}  // namespace qtesk::preview
