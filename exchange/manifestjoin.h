#pragma once

// A join as a manifest describes it, and the tiles of one set in a folder: what the tools and the
// desktop program both need to put tiles back together from where a split left them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/formatjoin.h"
#include "exchange/manifest.h"
#include "exchange/reference.h"
#include "image/result.h"

namespace qtesk::exchange {

// What the manifest says of the join: its tiles beside it, their format, size and palette.
struct ManifestJoin {
    FormatJoinRequest request;
    Manifest manifest;
};

// Reads the manifest and finds its tiles (ManifestTilePaths); raw tiles' palette copies are read
// too, and must still be the manifest's (CheckPaletteCopies).
image::Result<ManifestJoin> ReadManifestJoin(const std::string& path);

// Where the image a manifest records lies: its path seen from the manifest's tiles. Empty when
// the manifest records none or names no tile.
std::string ManifestImagePath(const ManifestJoin& join);

// The image a manifest was split from, where it records it beside its tiles, when it is still
// that image; changed is set when it is there but is another now.
std::optional<ReferenceImage> ImageOfManifest(const ManifestJoin& join, bool& changed);

// The tiles the manifest's hashes tell changed, or the image it was split from when that is
// given.
TileChanges ChangesOf(const ManifestJoin& join, ReferenceImage* image);

// A tile's name as a split writes it, cut where its number is: the stem and the extension in
// lower case, with .png or .raw; none for any other name.
std::optional<std::pair<std::string, std::string>> TileNameParts(const std::string& name);

}  // namespace qtesk::exchange
