#pragma once

#include <QImage>

#include "image/loadedimage.h"
#include "preview/geometry.h"

namespace qtesk::shell {

// One area of the preview, composed in memory to be drawn as a single block; a null image when
// the memory for it cannot be had.
QImage ComposePreviewImage(const image::LoadedImage& image, preview::Point anchor,
                           const preview::Rect& area);

}  // namespace qtesk::shell
