#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bytebuffer.h"

namespace qtesk::image {

inline constexpr int TILE_SIZE = 64;
inline constexpr int TILE_BYTES = TILE_SIZE * TILE_SIZE;
inline constexpr int PALETTE_BYTES = 256 * 3;

// Which file on disk an image or its palette was read from, so a split can refuse to overwrite it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;

    bool operator==(const FileIdentity&) const = default;
};

// The one image the program works on. Starts empty (0 x 0, no buffers); everything but fileName
// changes together, and only when an open is accepted.
struct LoadedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ByteBuffer pixels;
    std::vector<std::uint8_t> palette;
    bool hasPalette = false;
    FileIdentity source;
    // The palette file that was opened beside the image, used or not: a split must not replace it.
    FileIdentity paletteSource;
    // Its name, empty when none was opened.
    std::string paletteFile;
    // The name the desktop program shows and saves under; an open does not change it.
    std::string fileName;
};

// A colour with red in the lowest byte, as the palette file stores its entries: 0x00BBGGRR.
using Colour = std::uint32_t;

inline std::uint8_t PixelAt(const LoadedImage& image, std::int32_t x, std::int32_t y) {
    return image.pixels[static_cast<std::size_t>(image.width) * static_cast<std::size_t>(y) +
                        static_cast<std::size_t>(x)];
}

Colour ColourOf(const LoadedImage& image, std::uint8_t value);

// Where the palette of an image may lie, in the order to try: the path without its last three
// characters, followed by "ACT", then "Act", then "act". Empty for a name shorter than three
// after its folder, whose palette would lie in another folder.
std::vector<std::string> PaletteCandidates(const std::string& imagePath);

}  // namespace qtesk::image
