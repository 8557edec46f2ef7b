/*
 * Builds the file names of tiles and their palette copies by adding a padded number and a fixed
 * ending to a stem cut from the base path.
 */
#include "image/tilegrid.h"

#include <algorithm>

namespace qtesk::image {

std::string TileNumberText(std::int64_t n) {
    std::string digits = std::to_string(n);
    // Without the lower bound, -500 would make the unsigned 3 - 4 wrap to a huge pad count.
    if (n >= 0 && n < 100) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return digits;
}

std::string TileStem(const std::string& basePath) {
    // A short name such as "a.b" must not cut into its folder: the tiles stay where chosen.
    const std::size_t folderEnd = basePath.find_last_of('/') + 1;  // npos + 1 == 0
    const std::size_t cut = basePath.size() <= 4 ? 0 : basePath.size() - 4;
    // "out/a.b" has cut 3 but folderEnd 4, so the stem is "out/"; "out/map.raw" gives "out/map".
    return basePath.substr(0, std::max(cut, folderEnd));
}

std::string TileFileName(const std::string& stem, std::int64_t n) {
    return stem + TileNumberText(n) + ".Raw";
}

std::string TilePaletteFileName(const std::string& stem, std::int64_t n) {
    return stem + TileNumberText(n) + ".Act";
}

std::vector<std::string> TileGrid::FileNames(const std::string& stem, bool withPalette) const {
    std::vector<std::string> names;
    for (std::int64_t n = 0; n < Count(); ++n) {
        names.push_back(TileFileName(stem, n));
        if (withPalette) {
            names.push_back(TilePaletteFileName(stem, n));
        }
    }
    return names;
}

}  // namespace qtesk::image
