#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/fileplan.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"
#include "image/tilesplitter.h"

namespace qtesk::image {

// What a join did: after a failure too, with the warnings told before it.
struct Joined {
    std::int64_t tilesRead = 0;
    std::string palettePath;  // empty when no palette was written
    // The image was written by an ImageEncoder with its palette inside it.
    bool paletteInside = false;
    std::vector<Refusal> warnings;
};

// Where a join's tiles come from when they are not the split's own raw files: tiles that came
// back from other programs.
class TileSource {
public:
    TileSource() = default;
    TileSource(const TileSource&) = delete;
    TileSource& operator=(const TileSource&) = delete;
    virtual ~TileSource() = default;

    // Fills tile n's TILE_BYTES row by row and tells which file they came from, so that nothing
    // the join writes replaces a tile; a refusal names the tile. May add warnings.
    virtual Result<FileIdentity> Read(std::int64_t n, std::span<std::uint8_t, TILE_BYTES> into,
                                      Joined& joined) = 0;
    // Once every tile is read, for a warning told once for all of them.
    virtual void Finish(Joined& joined) = 0;
    // Where tile n is read from, for the join's plan.
    virtual std::string Path(std::int64_t n) const = 0;
};

// Writes the joined image in a format of its own (a PNG), with its palette inside it, in place of
// the raw bytes and the palette file beside them.
class ImageEncoder {
public:
    ImageEncoder() = default;
    ImageEncoder(const ImageEncoder&) = delete;
    ImageEncoder& operator=(const ImageEncoder&) = delete;
    virtual ~ImageEncoder() = default;

    // Before the first row, into the image's pending file, which stays the caller's to finish.
    // The palette is PALETTE_BYTES, or empty for none.
    virtual Result<> Begin(Replacement& file, std::int32_t width, std::int32_t height,
                           std::span<const std::uint8_t> palette) = 0;
    // Whole rows, from the top.
    virtual Result<> Write(std::span<const std::uint8_t> rows) = 0;
    // After the last row: everything is in the file.
    virtual Result<> Finish() = 0;
};

// What a join puts back together: the tiles named from the base path as a split names them,
// row by row, into an image of this size.
struct JoinRequest {
    std::string basePath;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string imagePath;
    // The tile whose palette copy becomes the image's, whatever the others hold.
    std::optional<std::int64_t> paletteFrom;
    // Given, the tiles come from here rather than from the base path.
    TileSource* tiles = nullptr;
    // Given, the image's palette (PALETTE_BYTES, or empty for none) rather than the copies'.
    std::optional<std::vector<std::uint8_t>> palette;
    // The other files the join reads (a manifest, the palette file given as FileRole::Given),
    // which it must not write over. A given palette that is the file at the palette's name is
    // left as it is.
    std::vector<PlannedRead> alsoRead;
    // Given, the image is written through it, and no palette file is written or looked for.
    ImageEncoder* encoder = nullptr;
    // Told each tile once it is read, before the next: a failure ends the join as the tile's
    // own would.
    std::function<Result<>(std::int64_t n, std::span<const std::uint8_t, TILE_BYTES> tile)> told;
};

// Reads every tile, each exactly 4096 bytes, into a new file beside the image that takes the
// image's name only once it is whole, so a failure leaves nothing behind. Nothing is written
// before the plan of every file read and written has passed (CheckPlan). Through a link, the
// image and its palette are written where the link leads. The palette copies,
// when they all agree (or one is picked), become the image's palette file. Progress counts tiles.
Result<Joined> JoinTiles(const JoinRequest& request, SplitProgress& progress);

}  // namespace qtesk::image
