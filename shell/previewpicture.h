#pragma once

#include <QImage>

#include "image/loadedimage.h"
#include "preview/geometry.h"

// One area of the preview, composed in memory to be drawn as a single block; a null image when
// the memory for it cannot be had.
QImage ComposePreviewImage(const LoadedImage& image, Point anchor, const Rect& area);
