#pragma once

// Joins of tiles that came back from other programs: PNG tiles mapped to the image's palette, or
// the tiles a manifest names.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/manifest.h"
#include "exchange/reference.h"
#include "image/result.h"
#include "image/tilejoiner.h"

namespace qtesk::exchange {

// Which tiles of a join are not what they were at the split: by the manifest's hashes of them,
// or against the image they were split from.
class TileChanges {
public:
    // Nothing to compare with: none is known to have changed, or not.
    TileChanges() = default;
    explicit TileChanges(std::vector<TileHash> hashes) : split(std::move(hashes)), known(true) {}
    explicit TileChanges(ReferenceImage& image) : reference(&image), known(true) {}

    // Tile n as the join read it; a failure is the reference's.
    image::Result<> Check(std::int64_t n, std::span<const std::uint8_t, image::TILE_BYTES> tile);
    bool Known() const { return known; }
    const std::vector<std::int64_t>& Changed() const { return changed; }
    // The changed tiles of these, by their files' names without the folder or the extension.
    std::vector<std::string> ChangedNames(const std::vector<std::string>& tiles) const;

private:
    std::vector<TileHash> split;
    ReferenceImage* reference = nullptr;
    bool known = false;
    std::vector<std::int64_t> changed;
};

// The palette of PNG tiles, PALETTE_BYTES or empty for none, as the tiles that a split wrote and
// nothing has saved since carry it: a grey one for none. Refused when no tile is such
// (PngNoTileAsWritten) or two palettes are carried by as many (PngPaletteTie), and when a tile
// cannot be read.
image::Result<std::vector<std::uint8_t>> VotePalette(const std::vector<std::string>& tiles);

struct FormatJoinRequest {
    // The tiles' paths in the grid's order, one for each tile of the size (NoSuchTile otherwise);
    // for a map, each tile it shows once.
    std::vector<std::string> tiles;
    TileFormat format = TileFormat::Png;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string imagePath;
    // The image's palette, PALETTE_BYTES or empty for none. Not given, a PNG join takes the
    // one VotePalette gives.
    std::optional<std::vector<std::uint8_t>> palette;
    // The other files read: the manifest, the palette file given.
    std::vector<image::PlannedRead> alsoRead;
    // Given, the image is written through it (a PNG), its palette inside.
    image::ImageEncoder* encoder = nullptr;
    // The image the tiles were split from, whose indices a pixel keeps while its colour is the
    // same: read as the reference in the plan.
    ReferenceImage* reference = nullptr;
    // Told every tile read.
    TileChanges* changes = nullptr;
    // A map's cells, when the tiles are those a map shows: the tile each cell shows and how it
    // is turned (TileFlip); for each tile, the reference's tile it was split as, or -1.
    std::vector<std::int32_t> cells;
    std::vector<std::uint8_t> flips;
    std::vector<std::int64_t> origins;
};

// JoinTiles with these tiles and this palette: the same checks of the names written, and a
// refusal leaves the old image and palette as they were. A PNG tile is mapped to the palette's
// indices (ReadPngTile); where the lowest of several indices had to be taken, a warning names the
// tile (PngLowestIndexTaken, or PngNewColourShared with a reference), for the first few tiles, and
// one more tells of the rest (PngLowestInMoreTiles).
image::Result<image::Joined> JoinFormat(const FormatJoinRequest& request,
                                        image::SplitProgress& progress);

// The path a file's names are read beside: its own, or, when it is a link, the path of the file it
// leads to.
image::Result<std::string> NamingPath(const std::string& path);
// The names in the folder (ending in '/', or empty for the working one) that its listing shows to
// be plain files: such a name is no link, and needs no look of its own.
std::unordered_set<std::string> PlainFilesIn(const std::string& folder);

// The tiles a manifest names, in the folder of the manifest's own file (links to it followed); a
// name that is a link out of that folder is refused (ManifestTileLeaves).
image::Result<std::vector<std::string>> ManifestTilePaths(const Manifest& manifest,
                                                          const std::string& manifestPath);

}  // namespace qtesk::exchange
