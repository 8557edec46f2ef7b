#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/loadedimage.h"

namespace qtesk::image {

// "000" to "099" for the first hundred tiles, then the plain digits.
std::string TileNumberText(std::int64_t n);

// The base path without its last four characters, whatever they are, but never cut past the
// last '/'.
std::string TileStem(const std::string& basePath);

std::string TileFileName(const std::string& stem, std::int64_t n);
std::string TilePaletteFileName(const std::string& stem, std::int64_t n);

// The 64 x 64 tiles of an image of this size, numbered row by row from the top left: the order
// in which a split writes them and a join reads them.
class TileGrid {
public:
    TileGrid(std::int32_t imageWidth, std::int32_t imageHeight)
        : width(imageWidth), columns(imageWidth / TILE_SIZE), rows(imageHeight / TILE_SIZE) {}
    explicit TileGrid(const LoadedImage& image) : TileGrid(image.width, image.height) {}

    std::int64_t Columns() const { return columns; }
    std::int64_t Rows() const { return rows; }
    std::int64_t Count() const { return columns * rows; }
    std::int64_t Column(std::int64_t n) const { return n % columns; }
    std::int64_t Row(std::int64_t n) const { return n / columns; }
    // The tile that holds the pixel.
    std::int64_t NumberAt(std::int64_t x, std::int64_t y) const {
        return y / TILE_SIZE * columns + x / TILE_SIZE;
    }
    // Whether tile n ends its row of tiles, so that the next begins a new band of 64 rows.
    bool EndsRow(std::int64_t n) const { return Column(n) == columns - 1; }
    // Where tile n's top-left pixel lies in the image's bytes.
    std::size_t Offset(std::int64_t n) const {
        return (static_cast<std::size_t>(Row(n)) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(Column(n))) *
               TILE_SIZE;
    }
    // The names a split writes, in the order it writes them: each tile, then its palette copy
    // when there is a palette.
    std::vector<std::string> FileNames(const std::string& stem, bool withPalette) const;

private:
    std::int64_t width;
    std::int64_t columns;
    std::int64_t rows;
};

}  // namespace qtesk::image
