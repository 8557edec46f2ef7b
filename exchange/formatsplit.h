#pragma once

// Splits whose tiles go to other programs: PNG tiles, and a manifest of what was written.

#include <cstdint>
#include <span>
#include <string>

#include "exchange/manifest.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/result.h"
#include "image/tilesplitter.h"

namespace qtesk::exchange {

// stem + "000.png", the numbers as TileFileName's.
std::string PngTileFileName(const std::string& stem, std::int64_t n);

// The names a split in the format writes, in its order: for raw tiles TileGrid::FileNames'.
std::vector<std::string> FormatFileNames(const image::TileGrid& grid, const std::string& stem,
                                         TileFormat format, bool withPalette);

struct FormatSplit {
    TileFormat format = TileFormat::Raw;
    // Given every tile as it is written, when there is one.
    ManifestTiles* manifest = nullptr;
};

// SplitIntoTiles in the format: raw tiles with the palette's copies beside them, or PNG tiles that
// carry the palette themselves, so that no copies are written. The rules are SplitIntoTiles'.
image::Result<image::Written> SplitIntoFormat(const image::LoadedImage& image,
                                              const std::string& basePath,
                                              image::SplitProgress& progress,
                                              const image::SplitRules& rules,
                                              const FormatSplit& format);
image::Result<image::Written> SplitIntoFormat(image::StreamedImage& image,
                                              const std::string& basePath,
                                              image::SplitProgress& progress,
                                              const image::SplitRules& rules,
                                              const FormatSplit& format);
// The image's pixels from the band source (a PNG read a band at a time).
image::Result<image::Written> SplitIntoFormat(
    const image::LoadedImage& image, const image::BandSource& bands, const std::string& basePath,
    image::SplitProgress& progress, const image::SplitRules& rules, const FormatSplit& format);

}  // namespace qtesk::exchange
