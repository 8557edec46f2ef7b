#pragma once

#include <cstddef>
#include <cstdint>

#include "image/loadedimage.h"
#include "preview/geometry.h"

namespace qtesk::preview {

// Where the preview draws: the image's rectangle at the anchor, empty while previewOn is off or
// the image has no pixels.
Rect PreviewExtent(const image::LoadedImage& image, bool previewOn, Point anchor);

// 0xFFRRGGBB, the word layout of a 32-bit RGB picture.
using Rgb32 = std::uint32_t;

Rgb32 ToRgb32(image::Colour colour);

// The preview: the image at 1:1 with its top-left pixel at the anchor, and a black line on the left
// and top edge of every 64 x 64 tile, composed for one area that lies within PreviewExtent. Row y
// of the area goes to out + stride * (y - area.top), `stride` counted in words. Only that area's
// pixels are read.
void ComposePreview(const image::LoadedImage& image, Point anchor, const Rect& area, Rgb32* out,
                    std::ptrdiff_t stride);

}  // namespace qtesk::preview
