#include "image/loadedimage.h"

namespace qtesk::image {

Colour ColourOf(const LoadedImage& image, std::uint8_t value) {
    if (!image.hasPalette) {
        return Colour{value} * 0x010101u;
    }
    const std::size_t at = std::size_t{3} * value;
    return Colour{image.palette[at]} | Colour{image.palette[at + 1]} << 8 |
           Colour{image.palette[at + 2]} << 16;
}

std::vector<std::string> PaletteCandidates(const std::string& imagePath) {
    // npos + 1 == 0
    if (imagePath.size() - (imagePath.find_last_of('/') + 1) < 3) {
        return {};
    }
    const std::string stem = imagePath.substr(0, imagePath.size() - 3);
    // Tiles are written with ".Act" beside ".Raw", so a tile opened again finds its palette.
    return {stem + "ACT", stem + "Act", stem + "act"};
}

}  // namespace qtesk::image
