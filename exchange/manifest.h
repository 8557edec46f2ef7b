#pragma once

// The manifest a split writes beside its tiles: how to put them back together and what each
// holds, as JSON for scripts to read too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/loadedimage.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::exchange {

inline constexpr std::int64_t MANIFEST_VERSION = 1;

enum class TileFormat { Raw, Png };

// The SHA-256 of a tile's 4096 values, row by row: what sha256sum gives for its raw file, in
// either format.
using TileHash = std::array<std::uint8_t, 32>;

struct ManifestTile {
    // The file's name, beside the manifest: never a path.
    std::string name;
    std::int64_t number = 0;
    std::int32_t x = 0;  // its left column in the image
    std::int32_t y = 0;  // its top row
    TileHash hash{};
    bool singleColour = false;
    // The first tile of the same values, when an earlier one has them.
    std::optional<std::int64_t> duplicateOf;

    bool operator==(const ManifestTile&) const = default;
};

struct Manifest {
    std::string image;  // the image's file name, as the split was given it
    // Where the image lies seen from the manifest's folder, and the SHA-256 of its values row by
    // row (what sha256sum gives for a raw image): how a join finds the image its tiles came
    // from, and tells that it is still that image. Older manifests have neither.
    std::string imagePath;
    std::optional<TileHash> imageHash;
    std::int32_t width = 0;
    std::int32_t height = 0;
    TileFormat format = TileFormat::Raw;
    std::vector<std::uint8_t> palette;  // PALETTE_BYTES, or empty for none
    std::vector<ManifestTile> tiles;

    std::int32_t Columns() const { return width / image::TILE_SIZE; }
    std::int32_t Rows() const { return height / image::TILE_SIZE; }
    bool operator==(const Manifest&) const = default;
};

// Fills a manifest's tiles as a split writes them, in their order.
class ManifestTiles {
public:
    explicit ManifestTiles(Manifest& filled);
    ManifestTiles(const ManifestTiles&) = delete;
    ManifestTiles& operator=(const ManifestTiles&) = delete;
    ~ManifestTiles();

    // Tile n, its rows stride bytes apart, written under the name. The first tile of a band
    // stands in its band, whose rows of the image's width are hashed for the image's hash.
    void Add(const std::string& name, std::int64_t n, const std::uint8_t* tile, std::size_t stride);
    // Once every tile is added: the manifest's imageHash.
    void Finish();

private:
    struct ImageHasher;
    Manifest& manifest;
    std::map<TileHash, std::int64_t> firstWith;
    std::unique_ptr<ImageHasher> image;
};

TileHash HashTile(const std::uint8_t* tile, std::size_t stride);
std::string HashText(const TileHash& hash);

// The manifest as JSON text, ending in a new line; refused when a name is not UTF-8, which JSON
// cannot hold.
image::Result<std::string> WriteManifest(const Manifest& manifest);

// Reads a manifest from anywhere: every value is checked for its type and range and against the
// others before it is taken, and a tile's name must be a plain name, which cannot lead out of the
// manifest's folder. path names the manifest in the failure.
image::Result<Manifest> ReadManifest(std::string_view text, const std::string& path);

// The manifests in the folder that name any of these file names as a tile's: a split about to
// write those files makes them untrue. A manifest may have any name but a tile's, an image's or a
// palette's; a file that is not JSON is passed over from its first byte, a link to a manifest in
// another folder (whose tiles lie there) is left be.
std::vector<std::string> ManifestsNaming(const std::string& folder,
                                         const std::vector<std::string>& names);

// Whether the raw tiles beside a manifest are still the ones it names, as far as can be told
// without their old bytes: the palette copy beside its first tile, when there is one, holds the
// manifest's palette. A later split of another image writes its own palette there; an edit of
// the tiles leaves the copies be. Refused as ManifestStale.
image::Result<> CheckPaletteCopies(const Manifest& manifest, const std::string& manifestPath,
                                   const std::string& firstTile);

// The image's path as a manifest records it: from the manifest's folder, both folders' links
// resolved. Empty when either folder cannot be found.
std::string ImagePathFrom(const std::string& manifestPath, const std::string& imagePath);

// A name a tile may have: neither empty, "." nor "..", and without '/' or a NUL.
bool IsPlainName(std::string_view name);

}  // namespace qtesk::exchange
