#pragma once

#include <QImage>
#include <optional>
#include <string>

#include "geometry.h"
#include "loadedimage.h"
#include "messages.h"

// One area of the preview, composed in memory to be drawn as a single block; a null image when
// the memory for it cannot be had.
QImage ComposePreviewImage(const LoadedImage& image, Point anchor, const Rect& area);

// The whole preview, the image at 1:1 under its grid, written as a PNG file.
std::optional<Message> SavePreviewPicture(const LoadedImage& image, const std::string& path);
