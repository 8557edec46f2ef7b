#pragma once

// The preview's reference form: the picture drawn one pixel and one line at a time through the
// surface operations, as plainly as it can be said, to hold the fast ComposePreview against. Only
// the tests, the fuzzers and the benchmarks link it.

#include <cstdint>

#include "image/loadedimage.h"
#include "preview/geometry.h"

namespace qtesk::preview {

// What the reference needs of whatever it draws on.
class PreviewSurface {
public:
    virtual ~PreviewSurface() = default;
    virtual void SetPixel(std::int32_t x, std::int32_t y, image::Colour colour) = 0;
    virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
    // A solid black line one pixel wide from the current position; the end point is not drawn.
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
};

// The image at 1:1 with its top-left pixel at the anchor, and a black line on the left and top
// edge of every 64 x 64 tile; nothing while previewOn is off.
void PaintPreview(const image::LoadedImage& image, bool previewOn, Point anchor,
                  PreviewSurface& surface);

}  // namespace qtesk::preview
