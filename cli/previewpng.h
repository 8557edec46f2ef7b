#pragma once

#include <optional>
#include <string>

#include "image/loadedimage.h"
#include "image/messages.h"
#include "image/result.h"

namespace qtesk::cli {

// Writes the whole preview, the image at 1:1 under its grid as the desktop program draws it, to
// the path as a PNG; never over the image or the palette it was read from. Rows are composed,
// encoded and written one at a time, so only a few rows are held in memory.
image::Result<> WritePreviewPng(const image::LoadedImage& image, const std::string& path);

}  // namespace qtesk::cli
