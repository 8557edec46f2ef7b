#pragma once

// Every text the command-line tools print, in one place: the core's refusals in the tools' words,
// and the tools' own lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/refusal.h"

namespace qtesk::cli::words {

// The refusal in words, without the system's reason, which the console adds after it.
std::string Of(const image::Refusal& refusal);

std::string SplitSummary(std::int64_t tiles, std::int64_t files, const std::string& first,
                         const std::string& last);
// usedFile is the palette file whose copies were written, empty for none.
std::string PaletteNote(const std::string& usedFile, const std::vector<std::string>& lookedFor);
std::string BatchSummary(std::int64_t split, std::int64_t images);
std::string PreviewSummary(std::int32_t width, std::int32_t height, const std::string& path);
// Where a join's palette came from.
enum class PaletteFrom {
    Copies,     // the tiles' palette copies
    Given,      // -p
    Manifest,   // the manifest's
    Reference,  // the reference image's
    Tiles,      // carried by the tiles as the split wrote them
};
struct JoinTold {
    std::int64_t tiles = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string image;
    std::string palette;         // the file written beside the image, empty for none
    bool paletteInside = false;  // the image holds it itself (a PNG)
    PaletteFrom from = PaletteFrom::Copies;
    // The names of the tiles found changed, when that could be told.
    std::optional<std::vector<std::string>> changed;
    // The map whose cells were joined, and how many distinct tiles they show.
    std::string map;
    std::int64_t mapTiles = 0;
};
std::string JoinSummary(const JoinTold& told);

// The palette note of a grey PNG image, which has no palette of its own.
std::string GreyPngNote(const std::string& path);
// The palette note of a split into PNG tiles, which carry the palette themselves.
std::string PngPaletteNote(const std::string& usedFile);
std::string ManifestNote(const std::string& path);
// A PNG's own size against -W and -H that say another.
std::string PngSizeGiven(const std::string& path, std::int32_t width, std::int32_t height);
std::string ManifestNotBesideTiles(const std::string& given);
std::string MapNotBesideTiles(const std::string& given);
std::string TiledNeedsPng();
// The split's note of the map it wrote, with its tileset of so many tiles.
std::string MapNote(const std::string& map, const std::string& tileset, std::int64_t tiles);

// The size a split took when none was given.
std::string SizeGuessed(const std::string& image, std::int32_t width, std::int32_t height);
// The tiles a folder holds, told beside a tile a join did not find there.
std::string TilesInFolder(const std::string& folder, const std::string& first,
                          const std::string& last, std::int64_t count);
std::string NoAcceptedSizes(std::int64_t fileLength);
// The same for a PNG, whose size is its own.
std::string NoAcceptedPngSize(const std::string& path, std::int32_t width, std::int32_t height);
// What a size refusal adds: what was tried and where to look.
std::string SizeRefusalDetail(std::int64_t width, std::int64_t height, std::int64_t fileLength);
// What a PNG's size refusal adds: the file, and the size it says.
std::string PngSizeRefusalDetail(const std::string& path, std::int32_t width, std::int32_t height);
std::string ErrorWritingOutput();

// Bad usage, said by CLI11 after the option's name.
std::string EmptyBase();
std::string EmptyPalette();
std::string EmptyOutput();
std::string EmptyManifest();
std::string EmptyMap();
std::string EmptyReference();
std::string PaletteOnlyForPng();
std::string PaletteFromOnlyForRaw();
// given is the number as the user typed it; count is the number of tiles.
std::string NoSuchTile(const std::string& given, std::int64_t count);

}  // namespace qtesk::cli::words
