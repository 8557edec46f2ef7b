#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qtesk::image {

// Why the core would not, or could not, do what it was asked. The core has no words: each front
// end says a refusal in its own, in one file of its own.
enum class Why {
    // Reading
    CannotOpen,   // path, reason
    TooLarge,     // path: longer than a 32-bit count
    CannotRead,   // path, reason
    OutOfMemory,  // path: the file whose bytes would not fit

    // An image's palette; the open goes on without it
    PaletteTooShort,    // path
    PalettePassedOver,  // path, reason: there, but it cannot be opened

    // The dimensions of an image
    SizesNegative,
    SizesTooLarge,
    SizesNotDivisible,
    SizesDoNotMatch,
    SizesTooSmall,  // a join's: a side under one tile

    // Writing
    CannotWrite,         // path, reason
    IsTheImage,          // path: the image being split
    IsThePalette,        // path: the palette of the image being split
    IsARunImage,         // path, other: another image of the same run
    IsARunPalette,       // path, other: the palette, image: whose palette it is
    NameTaken,           // path: a new file was to be made there
    WouldRemove,         // path: a file the command removes, which --no-clobber forbids
    TileOfAnotherImage,  // path, other: the image whose tile was written there in this run
    IsAnInput,           // path, other: the file this command reads there, as it was named
    OutputsMeet,         // path, other: the other file this command writes there

    // Joining
    TileWrongLength,         // path, number: its length
    PaletteCopyWrongLength,  // path, number: its length
    IsATile,                 // path: one of the tiles being joined
    PaletteOverImage,        // path: the palette's name would take the image's place
    NoSuchTile,              // number: the tile asked for, count: how many there are

    // A join's palette; the join goes on
    PaletteCopiesDiffer,  // path: the first copy missing or unlike the others
    NoPaletteName,        // path: the image, too short a name to have a palette beside
    StalePalette,         // path: a palette from before, left beside the new image
    // path: a palette beside the link the image was written through, other: the link, image:
    // the palette written beside the image, or empty
    PaletteBesideLink,
    PaletteCopiesOlderThanTiles,  // path: the newest copy taken, count: copies taken

    // Drawing the preview
    NothingToDraw,    // the image has no pixels
    PictureTooLarge,  // path: the picture, which would not fit in memory

    // A split without a palette; the split goes on
    StalePaletteCopies,  // path: the first copy, other: the last, count: how many

    // PNG files: tiles and images
    PngDamaged,              // path, other: libpng's own account
    PngTruncated,            // path: ends before the image does
    PngTileWrongSize,        // path, number: width, count: height
    PngBitDepth,             // path, number: the bits of a sample
    PngPartialAlpha,         // path, x, y, number: the alpha
    PngForeignColour,        // path, x, y, colour
    PngTransparentForeign,   // path, x, y, colour: the colour behind a transparent pixel
    PngIndexOutsidePalette,  // path, x, y, number: the index, count: the entries of its palette
    PngImageNotIndexed,      // path, number: the PNG colour type
    PngImageBitDepth,        // path, number: the bits of a sample, more than a pixel's byte
    PngImageTooLarge,        // path, number: width, count: height
    PngImageTooShort,        // path, number: width, count: height: more than the file can hold
    PngInterlacedTooLarge,   // path, number: width, count: height: too large to decode whole
    // Warnings of a PNG join, one for each tile where a colour held at several indices was met
    // with nothing to say which was meant: path: the tile, x, y: its first such pixel, colour,
    // number: the index taken (the lowest), numbers: the indices holding it, count: how many
    // such pixels the tile has. Without a reference image (PngLowestIndexTaken), or with one
    // whose pixel there was another colour (PngNewColourShared).
    PngLowestIndexTaken,
    PngNewColourShared,
    // count: the tiles past those told, number: their pixels
    PngLowestInMoreTiles,
    // A PNG join's palette, chosen by the tiles as the split wrote them: none is (count: the
    // tiles), or two palettes are carried by as many (number: the tiles carrying each, path and
    // other: the first tile of each)
    PngNoTileAsWritten,
    PngPaletteTie,

    // A join's reference image, whose indices the pixels of an unchanged colour keep
    ReferenceWrongSize,  // path, number: its width (0 for a raw file), count: its height or length
    // A warning: path: the image beside the manifest, other: the manifest; it is no longer the
    // image split, so its indices were not kept
    ReferenceChanged,

    // Manifests: field names the value as in tiles[3].name; other holds the value as the file
    // writes it where a value is refused
    ManifestNotJson,        // path, number: the byte (-1 unknown), other: the parser's account
    ManifestMissing,        // path, field
    ManifestNotObject,      // path, field (empty for the whole file)
    ManifestNotArray,       // path, field
    ManifestNotText,        // path, field
    ManifestNotInteger,     // path, field
    ManifestNotBoolean,     // path, field
    ManifestVersion,        // path, number: the version
    ManifestNegative,       // path, field, other
    ManifestTooLarge,       // path, field, other, count: the largest taken
    ManifestNotWholeTiles,  // path, field, number: a side that is not a positive multiple of 64
    ManifestTileSize,       // path, number: a tile size other than 64
    ManifestDisagrees,      // path, field, number: the value, count: what the others make it
    ManifestTileFormat,     // path, field, other
    ManifestBadColour,      // path, field, other
    ManifestBadHash,        // path, field, other
    ManifestNameLeaves,     // path, field, other: a name that is not a plain one
    ManifestNameRepeated,   // path, field, other: the name, number: the tile that has it first
    ManifestNotEarlier,     // path, field, number: the tile named, count: the tile naming it
    ManifestNotDuplicate,   // path, field, number: the tile named, whose hash is another
    ManifestNotUtf8,        // field: a name JSON cannot hold, other: the name
    ManifestTileLeaves,     // path: the tile, other: the manifest: a link out of its folder
    ManifestStale,          // path, other: the palette copy beside its tiles that is not its own
    // Maps for Tiled and their tilesets: path is the file refused, field what in it, as in
    // "layer width", other the value as the file writes it
    MapNotXml,        // path, number: the byte, other: the parser's account
    MapNotTiled,      // path, other: the root element it has, field: the one wanted
    MapMissing,       // path, field
    MapBadNumber,     // path, field, other, count: the largest taken
    MapOrientation,   // path, other
    MapInfinite,      // path
    MapTooLarge,      // path, number: its columns, count: its rows, more than a join's image
    MapTileSize,      // path, number: the width, count: the height
    MapLayers,        // path, number: its tile layers, other than one
    MapEncoding,      // path, other: the encoding or compression
    MapCellCount,     // path, number: the cells its layer holds, count: the map's
    MapCellEmpty,     // path, x, y: the cell
    MapCellUnknown,   // path, x, y, number: the tile's global id, flags included
    MapTilesetImage,  // path: a tileset cut from one image, not a collection of them
    MapNameLeaves,    // path, other: a name leading out of the map's folder
    MapNotUtf8,       // other: a name XML cannot hold
    // A warning: field: what Tiled draws besides the cells' tiles, other: how (or empty)
    MapNotDrawn,
    // A split's notice: path: a manifest beside the tiles that named some of them, removed
    // before the first was written over, since it would no longer be true of them
    StaleManifestRemoved,
};

// A refusal with what it is about. Which fields a kind fills is said beside the kind above. A
// warning is told in the same shape: a refusal the command goes on after.
struct Refusal {
    Why kind = Why::CannotOpen;
    std::string path;
    // The system's reason, or one of ours (NotARegularFile below) where it has none.
    std::error_code reason;
    std::string other;
    std::string image;
    std::int64_t number = 0;
    std::int64_t count = 0;
    // Where in a file: a manifest's value, a picture's pixel and its colour (0x00BBGGRR).
    std::string field;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    // More numbers than one where a kind needs them: the indices that hold a colour.
    std::vector<std::int64_t> numbers;

    bool operator==(const Refusal&) const = default;
};

inline Refusal Refused(Why kind, std::string path = {}, std::error_code reason = {}) {
    return {kind, std::move(path), reason};
}

// Reasons of our own, carried as the system's are, for what the system has no words for.
std::error_code NotARegularFile();
std::error_code ChangedLengthWhileRead();

}  // namespace qtesk::image
