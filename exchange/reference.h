#pragma once

// The image a join's tiles were split from, read beside the tiles: what each pixel was before
// they were edited, so that a colour the palette holds at several indices keeps the index it had.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/manifest.h"
#include "exchange/pngimage.h"
#include "image/bytebuffer.h"
#include "image/fileplan.h"
#include "image/rawfile.h"
#include "image/result.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

class ReferenceImage {
public:
    // A raw image of one byte for each pixel of width x height, with the palette beside it that
    // an open takes, or an indexed or grey PNG of that size; ReferenceWrongSize otherwise.
    // anyOrder: its tiles are asked for in any order, as a map's cells show them; a PNG is then
    // decoded whole at once.
    static image::Result<ReferenceImage> Open(const std::string& path, std::int32_t width,
                                              std::int32_t height, bool anyOrder = false);

    const std::string& Path() const { return path; }
    image::FileIdentity Identity() const { return identity; }
    // PALETTE_BYTES, or empty when it has none.
    const std::vector<std::uint8_t>& Palette() const { return palette; }
    std::int64_t TileCount() const {
        return std::int64_t{width / image::TILE_SIZE} * (height / image::TILE_SIZE);
    }
    // The files it was read from, for a join's plan.
    std::vector<image::PlannedRead> Reads() const;

    // Tile n's values, row by row; the file is read a band of 64 rows at a time.
    image::Result<> Tile(std::int64_t n, std::span<std::uint8_t, image::TILE_BYTES> into);
    // The SHA-256 of its values row by row, as a manifest records the image's.
    image::Result<TileHash> Hash();

private:
    ReferenceImage(std::string named, std::int32_t w, std::int32_t h)
        : path(std::move(named)), width(w), height(h) {}

    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    image::FileIdentity identity;
    std::vector<std::uint8_t> palette;
    std::string palettePath;
    image::FileIdentity paletteIdentity;
    // Either stays in its file, read a band at a time: a raw image from any band, a PNG from
    // the next.
    std::optional<image::InputFile> raw;
    std::optional<PngImageStream> png;
    // The band read last, and which it is.
    image::ByteBuffer band;
    std::span<const std::uint8_t> pngBand;
    std::int64_t bandRow = -1;
    // A PNG decoded whole into band.
    bool whole = false;
};

}  // namespace qtesk::exchange
