/*
 * Draws the picture pixel by pixel and then rules the tile grid over it, so that the lines replace
 * the image's own pixels on each tile's left and top edge.
 */
#include "tests/support/previewreference.h"

namespace qtesk::preview {

void PaintPreview(const image::LoadedImage& image, bool previewOn, Point anchor,
                  PreviewSurface& surface) {
    if (!previewOn) {
        return;
    }
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            surface.SetPixel(anchor.x + x, anchor.y + y,
                             image::ColourOf(image, image::PixelAt(image, x, y)));
        }
    }
    // Without this, a width of 64 and a negative height would still draw a line upwards from the
    // anchor.
    if (image.width <= 0 || image.height <= 0) {
        return;
    }
    for (std::int32_t x = 0; x < image.width; x += image::TILE_SIZE) {
        surface.MoveTo(anchor.x + x, anchor.y);
        surface.LineTo(anchor.x + x, anchor.y + image.height);
    }
    for (std::int32_t y = 0; y < image.height; y += image::TILE_SIZE) {
        surface.MoveTo(anchor.x, anchor.y + y);
        surface.LineTo(anchor.x + image.width, anchor.y + y);
    }
}

}  // namespace qtesk::preview
