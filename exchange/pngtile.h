#pragma once

// Tiles as PNG files, for editors to open: written 64 x 64 at 8 bits, read back to the image's
// indices whatever kind of PNG the editor saved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::exchange {

// The colours an image's values stand for: its palette's, or for an image without one, the grey
// of each value.
class TilePalette {
public:
    // A palette of PALETTE_BYTES, or none (empty) for grey.
    explicit TilePalette(std::span<const std::uint8_t> palette);

    bool IsGrey() const { return grey; }
    image::Colour At(std::uint8_t index) const { return colours[index]; }

    struct Found {
        bool held = false;
        // Another index holds the colour too.
        bool shared = false;
        std::uint8_t index = 0;  // the lowest that holds it
    };
    Found Find(image::Colour colour) const;
    // Every index that holds the colour, ascending.
    std::vector<std::uint8_t> IndicesOf(image::Colour colour) const;

private:
    bool grey = true;
    std::array<image::Colour, 256> colours{};
    // colour << 8 | index, ascending: a colour's lowest index comes first.
    std::array<std::uint32_t, 256> sorted{};
};

// Encodes a tile, its 64 rows stride bytes apart, as an 8-bit PNG: indexed with all 256 entries of
// the palette in their order when there is one (PALETTE_BYTES), grey with the values as they are
// when there is none (empty). The fastest deflate: tiles are many and small. Appends to out, which
// keeps its capacity from tile to tile; false only when memory ran out.
bool EncodePngTile(const std::uint8_t* tile, std::size_t stride,
                   std::span<const std::uint8_t> palette, std::vector<std::uint8_t>& out);

// The first pixel of a tile whose colour the palette holds at several indices, of which the lowest
// was taken.
struct LowestTaken {
    std::int32_t x = 0;
    std::int32_t y = 0;
    image::Colour colour = 0;
    std::uint8_t index = 0;

    bool operator==(const LowestTaken&) const = default;
};

struct TileRead {
    // The file's indices as they are: an indexed PNG whose palette agrees with the image's.
    bool exact = false;
    // The first pixel given the lowest of several indices, and how many were.
    std::optional<LowestTaken> lowest;
    std::int64_t lowestPixels = 0;
};

// Reads a 64 x 64 PNG into the tile's rows, stride bytes apart. An indexed PNG whose entries are
// the palette's gives its indices; any other, of any colour type and of 1 to 8 bits, is mapped
// colour by colour: to the index the tile had there (was: its TILE_BYTES values as the split wrote
// them, when known) while the pixel's colour is that index's, else to the lowest index holding the
// colour. A fully transparent pixel is mapped by the colour behind it; partial alpha, a colour the
// palette does not hold, any other size, 16-bit samples and a damaged or truncated file are
// refused, the file named as path. The rows are unspecified after a refusal.
image::Result<TileRead> ReadPngTile(std::span<const std::uint8_t> png, const TilePalette& palette,
                                    const std::string& path, std::uint8_t* into, std::size_t stride,
                                    const std::uint8_t* was = nullptr);
// The same from an open file, read from where it stands, named as its path.
image::Result<TileRead> ReadPngTile(image::InputFile& file, const TilePalette& palette,
                                    std::uint8_t* into, std::size_t stride,
                                    const std::uint8_t* was = nullptr);

// What a tile file is, told from its first bytes without decoding it.
struct TileKind {
    // Byte for byte as EncodePngTile begins a tile: written by a split and not saved since by
    // another program, whatever it may have done to the pixels alone.
    bool asWritten = false;
    // Its palette, PALETTE_BYTES, when it is indexed; empty for grey.
    std::vector<std::uint8_t> palette;
};
// Refused only when the file cannot be read.
image::Result<TileKind> PngTileKind(const image::InputFile& file);

}  // namespace qtesk::exchange
