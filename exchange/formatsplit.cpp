/*
 * Runs image::SplitIntoTiles with a copy of the caller's rules that has been fitted to an output
 * format. For PNG the copy points at a BandEncoder, which compresses a band's tiles on several
 * threads and then hands them out by column. When there is a manifest, the copy also carries a
 * callback that passes each written tile to it. The SplitIntoFormat overloads differ in where the
 * pixels come from; each keeps its encoder on its own stack, so the fitted rules must not be used
 * after the call returns.
 */
#include "exchange/formatsplit.h"

#include <algorithm>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "exchange/pngtile.h"

namespace qtesk::exchange {

std::string PngTileFileName(const std::string& stem, std::int64_t n) {
    return stem + image::TileNumberText(n) + ".png";
}

// withPalette matters for raw tiles alone; for PNG it changes nothing in the list. A grid without
// tiles gives an empty PNG list.
std::vector<std::string> FormatFileNames(const image::TileGrid& grid, const std::string& stem,
                                         TileFormat format, bool withPalette) {
    if (format == TileFormat::Raw) {
        return grid.FileNames(stem, withPalette);
    }
    std::vector<std::string> names;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        names.push_back(PngTileFileName(stem, n));
    }
    return names;
}

namespace {

// Encodes a band's tiles as PNG side by side, each thread every so many tiles, before they are
// written in their order: deflate, not the disk, is what a PNG split waits for.
class BandEncoder : public image::TileEncoder {
public:
    std::string FileName(const std::string& stem, std::int64_t n) const override {
        return PngTileFileName(stem, n);
    }

    // The tiles carry the palette themselves.
    bool PaletteCopies() const override { return false; }

    bool EncodeBand(std::span<const std::uint8_t> band, std::size_t width,
                    std::span<const std::uint8_t> palette) override {
        // A band is one row of tiles, so its width in pixels gives the number of tiles to encode.
        const std::size_t count = width / image::TILE_SIZE;
        try {
            tiles.resize(count);
            encoded.assign(count, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Share from takes each step-th tile: with 10 tiles and 4 shares, share 1 takes tiles 1, 5
        // and 9. No two shares touch the same element, so no lock is needed.
        const auto encode = [&](std::size_t from, std::size_t step) {
            for (std::size_t c = from; c < count; c += step) {
                // Drops the previous band's bytes but keeps the buffer for this one.
                tiles[c].clear();
                encoded[c] =
                    EncodePngTile(band.data() + c * image::TILE_SIZE, width, palette, tiles[c]) ? 1
                                                                                                : 0;
            }
        };
        // hardware_concurrency may answer 0, hence the lower bound; more threads than tiles would
        // leave some idle.
        const std::size_t threads =
            std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, count);
        {
            // The block's end joins the helpers, so encoded is complete before it is read below,
            // and the locals that encode refers to outlive the threads.
            std::vector<std::jthread> helpers;
            try {
                for (std::size_t t = 1; t < threads; ++t) {
                    helpers.emplace_back(encode, t, threads);
                }
            } catch (const std::system_error&) {
                // Fewer threads to be had: this one takes the tiles of those never started.
                for (std::size_t t = helpers.size() + 1; t < threads; ++t) {
                    // With 4 shares and 2 helpers started, the loop begins at 3: shares 1 and 2
                    // are running already, and share 0 follows below.
                    encode(t, threads);
                }
            }
            encode(0, threads);
        }
        // One tile that failed to encode fails the whole band.
        return std::all_of(encoded.begin(), encoded.end(), [](char ok) { return ok != 0; });
    }

    // The view points into tiles, so it holds until the next EncodeBand.
    std::span<const std::uint8_t> Tile(std::size_t column) const override { return tiles[column]; }

private:
    std::vector<std::vector<std::uint8_t>> tiles;  // kept from band to band, capacity and all
    // Of char rather than bool: vector<bool> packs neighbours into one byte, which threads could
    // not write at the same time.
    std::vector<char> encoded;
};

// The rules with the format's encoder and the manifest's record of each tile.
image::SplitRules InFormat(const image::SplitRules& rules, const FormatSplit& format,
                           BandEncoder& encoder) {
    // A copy, so the caller's rules stay as they were.
    image::SplitRules inFormat = rules;
    if (format.format == TileFormat::Png) {
        inFormat.encoder = &encoder;
    }
    if (format.manifest != nullptr) {
        // Takes the place of a tileWritten already in the rules. The pointer is captured, so the
        // manifest has to live until the split ends.
        inFormat.tileWritten = [manifest = format.manifest](const std::string& name, std::int64_t n,
                                                            const std::uint8_t* first,
                                                            std::size_t stride) -> image::Result<> {
            // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
            // whole name; "out/a000.png" becomes "a000.png".
            manifest->Add(name.substr(name.find_last_of('/') + 1), n, first, stride);
            return image::Done{};
        };
    }
    return inFormat;
}

}  // namespace

image::Result<image::Written> SplitIntoFormat(const image::LoadedImage& image,
                                              const std::string& basePath,
                                              image::SplitProgress& progress,
                                              const image::SplitRules& rules,
                                              const FormatSplit& format) {
    BandEncoder encoder;
    return image::SplitIntoTiles(image, basePath, progress, InFormat(rules, format, encoder));
}

image::Result<image::Written> SplitIntoFormat(image::StreamedImage& image,
                                              const std::string& basePath,
                                              image::SplitProgress& progress,
                                              const image::SplitRules& rules,
                                              const FormatSplit& format) {
    BandEncoder encoder;
    return image::SplitIntoTiles(image, basePath, progress, InFormat(rules, format, encoder));
}

image::Result<image::Written> SplitIntoFormat(
    const image::LoadedImage& image, const image::BandSource& bands, const std::string& basePath,
    image::SplitProgress& progress, const image::SplitRules& rules, const FormatSplit& format) {
    BandEncoder encoder;
    return image::SplitIntoTiles(image, bands, basePath, progress,
                                 InFormat(rules, format, encoder));
}

}  // namespace qtesk::exchange
