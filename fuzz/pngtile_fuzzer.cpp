// The PNG tile reader with its colour mapping on arbitrary bytes, against the image's palette or
// none: nothing is read or written outside the tile, a refusal names the file and a pixel of the
// tile, and every tile accepted is one that written again reads back exactly, the lowest index
// noted only where the palette holds that colour more than once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exchange/pngtile.h"
#include "fuzz/check.h"

namespace qtesk {

namespace {

// A palette of the kind the reader meets: every entry its own colour but two that share one, and
// a run of greys so that grey files map too.
std::vector<std::uint8_t> MakePalette() {
    std::vector<std::uint8_t> palette(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i * 2);
        const bool isGrey = i >= 128;
        palette[3 * i] = isGrey ? grey : static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = isGrey ? grey : static_cast<std::uint8_t>(i * 37);
        palette[3 * i + 2] = isGrey ? grey : static_cast<std::uint8_t>(255 - i);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        palette[3 * 201 + c] = palette[3 * 13 + c];
    }
    return palette;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> colours = MakePalette();
    static const exchange::TilePalette withPalette(colours);
    static const exchange::TilePalette grey(std::span<const std::uint8_t>{});
    if (size == 0) {
        return 0;
    }
    const bool paletted = (data[0] & 1) != 0;
    const exchange::TilePalette& palette = paletted ? withPalette : grey;
    const std::span<const std::uint8_t> png(data + 1, size - 1);

    // Exactly a tile, so that the sanitizer sees any write past it.
    std::vector<std::uint8_t> tile(image::TILE_BYTES);
    const image::Result<exchange::TileRead> read =
        exchange::ReadPngTile(png, palette, "t.png", tile.data(), image::TILE_SIZE);
    if (!read.Ok()) {
        const image::Refusal& refusal = read.Failure();
        FUZZ_CHECK(refusal.path == "t.png");
        FUZZ_CHECK(refusal.x >= 0 && refusal.x < image::TILE_SIZE);
        FUZZ_CHECK(refusal.y >= 0 && refusal.y < image::TILE_SIZE);
        if (refusal.kind == image::Why::PngForeignColour ||
            refusal.kind == image::Why::PngTransparentForeign) {
            FUZZ_CHECK(!palette.Find(refusal.colour).held);
        }
        return 0;
    }
    if (const auto& lowest = read.Value().lowest) {
        FUZZ_CHECK(!read.Value().exact);
        const exchange::TilePalette::Found found = palette.Find(lowest->colour);
        FUZZ_CHECK(found.held && found.shared && found.index == lowest->index);
        FUZZ_CHECK(tile[static_cast<std::size_t>(lowest->y * image::TILE_SIZE + lowest->x)] ==
                   lowest->index);
    }

    // Written as the split writes it, the tile reads back to the same indices, exactly.
    std::vector<std::uint8_t> again;
    FUZZ_CHECK(exchange::EncodePngTile(
        tile.data(), image::TILE_SIZE,
        paletted ? std::span<const std::uint8_t>(colours) : std::span<const std::uint8_t>(),
        again));
    std::vector<std::uint8_t> back(image::TILE_BYTES);
    const image::Result<exchange::TileRead> reread =
        exchange::ReadPngTile(again, palette, "t.png", back.data(), image::TILE_SIZE);
    FUZZ_CHECK(reread.Ok());
    FUZZ_CHECK(reread.Value().exact && !reread.Value().lowest);
    FUZZ_CHECK(back == tile);
    return 0;
}

}  // namespace qtesk
