#pragma once

// Joins of tiles that came back from other programs: PNG tiles mapped to the image's palette, or
// the tiles a manifest names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/manifest.h"
#include "image/result.h"
#include "image/tilejoiner.h"

namespace qtesk::exchange {

struct FormatJoinRequest {
    // The tiles' paths in the grid's order, one for each tile of the size (NoSuchTile otherwise).
    std::vector<std::string> tiles;
    TileFormat format = TileFormat::Png;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string imagePath;
    // The image's palette, PALETTE_BYTES or empty for none. Not given, a PNG join takes the
    // palette that most tiles carry whole (the tiles an editor has not touched), and none when
    // no tile carries one.
    std::optional<std::vector<std::uint8_t>> palette;
    // The other files read: the manifest, the palette file given.
    std::vector<image::PlannedRead> alsoRead;
    // Given, the image is written through it (a PNG), its palette inside.
    image::ImageEncoder* encoder = nullptr;
};

// JoinTiles with these tiles and this palette: the same checks of the names written, and a
// refusal leaves the old image and palette as they were. A PNG tile is mapped to the palette's
// indices (ReadPngTile); that the lowest index of a colour held twice was taken is told once, as
// a warning.
image::Result<image::Joined> JoinFormat(const FormatJoinRequest& request,
                                        image::SplitProgress& progress);

// The tiles a manifest names, in the folder of the manifest's own file (links to it followed); a
// name that is a link out of that folder is refused (ManifestTileLeaves).
image::Result<std::vector<std::string>> ManifestTilePaths(const Manifest& manifest,
                                                          const std::string& manifestPath);

}  // namespace qtesk::exchange
