#pragma once

// The picture the round-trip tests share, and PNG files of every kind an editor may save, made
// with libpng directly so that each case says exactly what its file holds.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/loadedimage.h"
#include "image/refusal.h"
#include "image/result.h"
#include "tests/testutil.h"

namespace qtesk::image {

// Refusals printed field by field when a case fails.
void PrintTo(const Refusal& failure, std::ostream* out);

}  // namespace qtesk::image

namespace qtesk::exchangetest {

using testutil::Bytes;

// A paletted picture of 4 x 2 tiles in which every index is used, the palette holds one colour at
// two indices (DUPLICATED_FIRST and DUPLICATED_SECOND), tile SINGLE_TILE is one index throughout
// and tile COPIED_TILE repeats tile COPY_OF. Only tile ALL_INDICES_TILE uses either index of the
// duplicated colour, so every other tile comes back exactly, and without a word, even through a
// truecolour file.
struct Picture {
    static constexpr std::int32_t WIDTH = 256;
    static constexpr std::int32_t HEIGHT = 128;
    static constexpr std::uint8_t DUPLICATED_FIRST = 13;
    static constexpr std::uint8_t DUPLICATED_SECOND = 201;
    static constexpr int ALL_INDICES_TILE = 0;
    static constexpr int COPY_OF = 1;
    static constexpr int SINGLE_TILE = 2;
    static constexpr int COPIED_TILE = 5;
    static constexpr std::uint8_t SINGLE_INDEX = 42;

    Bytes pixels;
    Bytes palette;  // 768 bytes

    Bytes Tile(int n) const { return testutil::TileOf(pixels, WIDTH, static_cast<std::size_t>(n)); }
    // Where tile n's first row starts in the pixels.
    static std::size_t TileStart(int n) {
        const auto tile = static_cast<std::size_t>(n);
        return tile / 4 * 64 * WIDTH + tile % 4 * 64;
    }
    // The RGB of an index.
    std::uint32_t Rgb(std::uint8_t index) const;
};

const Picture& ThePicture();

// What a PNG file is made of; samples are given 8 or 16 bits each, rows from the top, and are
// packed by libpng for depths under 8.
struct PngRecipe {
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    int depth = 8;
    int colourType = 3;  // PNG_COLOR_TYPE_PALETTE
    bool interlaced = false;
    std::vector<std::uint32_t> plte;         // 0xRRGGBB each
    std::vector<std::uint8_t> trnsAlpha;     // indexed: an alpha for each entry
    std::optional<std::uint32_t> trnsValue;  // grey or 0xRRGGBB: the transparent one
    // One value a sample; 16-bit samples as two bytes, high first.
    Bytes samples;
};

Bytes MakePng(const PngRecipe& recipe);

// An indexed recipe of a tile's indices with the picture's palette, all 256 entries.
PngRecipe IndexedTile(const Bytes& indices, const Bytes& palette);
// The same tile as RGB, or RGBA with every alpha as given.
PngRecipe TruecolourTile(const Bytes& indices, const Bytes& palette,
                         std::optional<std::uint8_t> alpha);

// Runs a shell command; its exit status.
int Run(const std::string& command);
// What a shell command printed.
std::string Output(const std::string& command);

// What a shell command run in a folder gave.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs the command in the folder, its output caught in files in the scratch folder.
Ran RunIn(const std::string& folder, const std::string& command, const std::string& scratch);
std::string Quoted(const std::string& text);
// A file's text; empty when there is none.
std::string Text(const std::string& path);
bool HaveImageMagick();

}  // namespace qtesk::exchangetest
