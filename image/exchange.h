#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "image/loadedimage.h"

namespace qtesk::image {

// Why a PNG tile, a PNG image or a manifest was refused. The texts are the front end's; each
// kind says which fields it fills.
enum class ExchangeWhy {
    CannotRead,   // path, reason
    OutOfMemory,  // path
    CannotWrite,  // path, reason

    // PNG files
    PngDamaged,              // path, other: libpng's own account
    PngTruncated,            // path: ends before the image does
    PngTileWrongSize,        // path, number: width, count: height
    PngBitDepth,             // path, number: the bits of a sample
    PngPartialAlpha,         // path, x, y, number: the alpha
    PngForeignColour,        // path, x, y, colour
    PngTransparentForeign,   // path, x, y, colour: the colour behind a transparent pixel
    PngIndexOutsidePalette,  // path, x, y, number: the index, count: the entries of its palette
    PngImageNotIndexed,      // path, number: the PNG colour type
    PngImageTooLarge,        // path, number: width, count: height
    PngImageTooShort,        // path, number: width, count: height: more than the file can hold

    // Manifests; field names the value as in tiles[3].name, and other holds the value as the
    // file writes it where a value is refused
    ManifestNotJson,        // path, number: the byte, other: the parser's account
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
};

struct ExchangeFailure {
    ExchangeWhy kind = ExchangeWhy::PngDamaged;
    std::string path;
    std::error_code reason;
    std::string other;
    std::int64_t number = 0;
    std::int64_t count = 0;
    std::string field;
    std::int32_t x = 0;
    std::int32_t y = 0;
    Colour colour = 0;

    bool operator==(const ExchangeFailure&) const = default;
};

struct Finished {
    bool operator==(const Finished&) const = default;
};

// The value, or why there is none.
template <typename T = Finished>
class [[nodiscard]] Exchanged {
public:
    Exchanged(T given) : value(std::move(given)) {}
    Exchanged(ExchangeFailure refused) : failure(std::move(refused)) {}

    bool Ok() const { return !failure; }
    const T& Value() const& { return value.value(); }
    T& Value() & { return value.value(); }
    T&& Value() && { return std::move(value).value(); }
    const ExchangeFailure& Failure() const { return failure.value(); }

private:
    std::optional<T> value;
    std::optional<ExchangeFailure> failure;
};

}  // namespace qtesk::image
