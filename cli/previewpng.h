#pragma once

#include <optional>
#include <string>

#include "image/imageloader.h"
#include "image/loadedimage.h"
#include "image/result.h"
#include "image/tilesplitter.h"

namespace qtesk::cli {

// Writes the whole preview, the image at 1:1 under its grid as the desktop program draws it, to
// the path as a PNG; never over the image or the palette it was read from, and with newOnly not
// over any file. The image is read
// from its file a band of 64 rows at a time, and rows are composed, encoded and written one at a
// time, so that only a band is held; an image that changes length while it is read is named so.
image::Result<> WritePreviewPng(image::StreamedImage& image, const std::string& path,
                                bool newOnly = false);
// The same with the image's bands from the source (a PNG read as the image).
image::Result<> WritePreviewPng(const image::LoadedImage& image, const image::BandSource& bands,
                                const std::string& path, bool newOnly = false);

}  // namespace qtesk::cli
