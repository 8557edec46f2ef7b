/*
 * Joins tiles, raw or PNG, into one image by preparing an image::JoinRequest and handing it to
 * image::JoinTiles. JoinFormat checks the size and the tile count, settles the palette, by
 * VotePalette when PNG tiles come without one, and wraps the request in a FormatTiles, through
 * which JoinTiles reads the tiles as palette indices. A reference image, when given, guides the
 * choice among equal colours, and TileChanges compares the joined tiles with it or with the
 * split's hashes. ManifestTilePaths is a separate step that turns a manifest's tile names into
 * paths.
 */
#include "exchange/formatjoin.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "exchange/pngtile.h"
#include "exchange/tiledmap.h"
#include "image/dimensions.h"
#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

// A path that is not a link comes back as given, so it may still be relative or have no folder
// part.
image::Result<std::string> NamingPath(const std::string& path) {
    if (!image::StatusOf(path).isLink) {
        return path;
    }
    std::optional<std::string> real = image::RealPath(path);
    if (!real) {
        return image::Refused(image::Why::CannotOpen, path, image::LastError());
    }
    return std::move(*real);
}

// Spares ManifestTilePaths a status call for the tiles that are plain files. A folder that can't
// be listed gives an empty set, and the caller then asks about each path by itself.
std::unordered_set<std::string> PlainFilesIn(const std::string& folder) {
    std::unordered_set<std::string> plain;
    if (const auto entries = image::EntriesInFolder(folder.empty() ? "." : folder)) {
        for (const image::FolderEntry& entry : *entries) {
            if (entry.kind == image::FolderEntry::Kind::Regular) {
                plain.insert(entry.name);
            }
        }
    }
    return plain;
}

// The paths keep the manifest's order, so a tile's position there is its index here.
image::Result<std::vector<std::string>> ManifestTilePaths(const Manifest& manifest,
                                                          const std::string& manifestPath) {
    // Beside the manifest's own file, wherever a link to it lies.
    const image::Result<std::string> naming = NamingPath(manifestPath);
    if (!naming.Ok()) {
        return naming.Failure();
    }
    // "maps/a.json" gives "maps/". Without a slash find_last_of returns npos, and npos + 1 wraps
    // to 0, so the folder is empty and the tile names stand alone.
    const std::string folder = naming.Value().substr(0, naming.Value().find_last_of('/') + 1);
    const image::FileIdentity folderIdentity = image::FolderOf(folder.empty() ? "./" : folder);
    const std::unordered_set<std::string> plain = PlainFilesIn(folder);
    std::vector<std::string> paths;
    paths.reserve(manifest.tiles.size());
    for (const ManifestTile& tile : manifest.tiles) {
        std::string path = folder + tile.name;
        // A link may lead to another name in the folder, never out of it.
        if (!plain.contains(tile.name) && image::StatusOf(path).isLink) {
            const std::optional<std::string> to = image::RealPath(path);
            // Folders are compared by identity, not by text: RealPath resolves links along the way
            // that the text of folder may still contain.
            if (to && image::FolderOf(*to) != folderIdentity) {
                image::Refusal refusal = image::Refused(image::Why::ManifestTileLeaves, path);
                refusal.other = manifestPath;
                return refusal;
            }
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// The reference goes before the hashes. With neither, or with n past the end of split, the tile
// counts as unchanged. A refusal means the reference could not be read, not that the tile differs.
image::Result<> TileChanges::Check(std::int64_t n,
                                   std::span<const std::uint8_t, image::TILE_BYTES> tile) {
    bool same = true;
    if (reference != nullptr) {
        std::array<std::uint8_t, image::TILE_BYTES> was{};
        if (image::Result<> read = reference->Tile(n, was); !read.Ok()) {
            return read;
        }
        same = std::equal(was.begin(), was.end(), tile.begin());
    } else if (n < std::ssize(split)) {
        same = HashTile(tile.data(), image::TILE_SIZE) == split[static_cast<std::size_t>(n)];
    }
    if (!same) {
        changed.push_back(n);
    }
    return image::Done{};
}

// The tiles must be numbered as the n given to Check, which indexes them here without a range
// check. Names come in the order of the checks.
std::vector<std::string> TileChanges::ChangedNames(const std::vector<std::string>& tiles) const {
    std::vector<std::string> names;
    names.reserve(changed.size());
    for (const std::int64_t n : changed) {
        const std::string& path = tiles[static_cast<std::size_t>(n)];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // Cuts from the last dot: "out/a.b.png" becomes "a.b". A name without a dot stays whole,
        // as npos takes the full length.
        names.push_back(name.substr(0, name.find_last_of('.')));
    }
    return names;
}

// Picks the palette that most tiles carry. Tiles not as written have no vote, yet still count in
// the total that a majority is measured against. A tie for the lead is refused rather than settled
// by order.
image::Result<std::vector<std::uint8_t>> VotePalette(const std::vector<std::string>& tiles) {
    // Each palette, with the tiles that carry it and the first of them.
    std::map<std::vector<std::uint8_t>, std::pair<std::int64_t, std::int64_t>> carried;
    for (std::int64_t n = 0; n < std::ssize(tiles); ++n) {
        image::Result<image::InputFile> tile =
            image::InputFile::Open(tiles[static_cast<std::size_t>(n)]);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        image::Result<TileKind> kind = PngTileKind(tile.Value());
        if (!kind.Ok()) {
            return kind.Failure();
        }
        if (!kind.Value().asWritten) {
            continue;
        }
        // The count starts at 0 and is raised just below; n is stored only when the palette is
        // new, so it stays the first tile that carries it.
        auto [at, fresh] = carried.try_emplace(std::move(kind.Value().palette), 0, n);
        // More than half of the tiles: no other palette can be carried by as many.
        if (++at->second.first > std::ssize(tiles) / 2) {
            return at->first;
        }
    }
    if (carried.empty()) {
        return image::Refusal{.kind = image::Why::PngNoTileAsWritten, .count = std::ssize(tiles)};
    }
    const std::vector<std::uint8_t>* best = nullptr;
    std::pair<std::int64_t, std::int64_t> most{0, 0};
    std::optional<std::pair<std::int64_t, std::int64_t>> tie;
    // Every count is at least 1, so the first palette sets best. A tie holds only until a higher
    // count comes: counts 2, 2, 3 note a tie at the second and clear it at the third.
    for (const auto& [palette, counted] : carried) {
        if (counted.first > most.first) {
            best = &palette;
            most = counted;
            tie.reset();
        } else if (counted.first == most.first) {
            tie = counted;
        }
    }
    if (tie) {
        // The map runs in order of palette bytes, so the two first tiles are sorted here to name
        // the lower-numbered one first.
        const auto [first, second] = std::minmax(most.second, tie->second);
        return image::Refusal{.kind = image::Why::PngPaletteTie,
                              .path = tiles[static_cast<std::size_t>(first)],
                              .other = tiles[static_cast<std::size_t>(second)],
                              .number = most.first};
    }
    return *best;
}

namespace {

// The tiles told of one by one where the lowest index had to be taken; the rest only counted.
constexpr std::size_t TILES_TOLD = 8;

// The request's tiles by their paths, raw or PNG mapped to the palette's indices.
class FormatTiles final : public image::TileSource {
public:
    FormatTiles(const FormatJoinRequest& asked, std::span<const std::uint8_t> palette)
        : request(asked), colours(palette) {}

    // n is a cell of the image, which a map may fill with any of the request's tiles. Raw bytes go
    // straight into place; the palette, the reference and the flips matter to PNG tiles.
    image::Result<image::FileIdentity> Read(std::int64_t n,
                                            std::span<std::uint8_t, image::TILE_BYTES> into,
                                            image::Joined& joined) override {
        const std::size_t tileOf = TileOf(n);
        const std::string& path = request.tiles[tileOf];
        if (request.format == TileFormat::Raw) {
            return image::ReadExactLengthInto(path, into, image::Why::TileWrongLength);
        }
        image::Result<image::InputFile> tile = image::InputFile::Open(path);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        // A map's cell shows its tile from wherever it was split, perhaps turned.
        const std::int64_t origin = request.origins.empty() ? n : request.origins[tileOf];
        // Flips go by cell and origins by tile, since one tile may stand in several cells, turned
        // differently in each.
        const std::uint8_t flips =
            request.flips.empty() ? 0 : request.flips[static_cast<std::size_t>(n)];
        const std::uint8_t* was = nullptr;
        // An origin outside the reference leaves was null, and the tile is then read without
        // earlier pixels to go by.
        if (request.reference != nullptr && origin >= 0 &&
            origin < request.reference->TileCount()) {
            if (image::Result<> read = request.reference->Tile(origin, before); !read.Ok()) {
                return read.Failure();
            }
            was = before.data();
        }
        const image::FileIdentity identity = tile.Value().Identity();
        // The reference shows the tile unturned, so pixels are matched in that position first and
        // turned afterwards, from a buffer of their own.
        const image::Result<TileRead> got =
            ReadPngTile(tile.Value(), colours, flips == 0 ? into.data() : unturned.data(),
                        image::TILE_SIZE, was);
        if (!got.Ok()) {
            return got.Failure();
        }
        if (flips != 0) {
            FlipTile(unturned, flips, into);
        }
        if (const std::optional<LowestTaken>& taken = got.Value().lowest) {
            Tell(path, *taken, got.Value().lowestPixels, joined);
        }
        return identity;
    }

    std::string Path(std::int64_t n) const override { return request.tiles[TileOf(n)]; }

    // Has to run after the last Read, when the counts are complete. If 11 tiles had a lowest index
    // taken, 8 have their own warnings and this one adds a count of 3.
    void Finish(image::Joined& joined) override {
        if (untoldTiles > 0) {
            joined.warnings.push_back({.kind = image::Why::PngLowestInMoreTiles,
                                       .number = untoldPixels,
                                       .count = untoldTiles});
        }
    }

private:
    // Which of the request's tiles cell n shows: its own, but for a map's.
    std::size_t TileOf(std::int64_t n) const {
        // With cells {2, 0, 2}, cells 0 and 2 both show tile 2.
        return static_cast<std::size_t>(
            request.cells.empty() ? n : request.cells[static_cast<std::size_t>(n)]);
    }

    void Tell(const std::string& path, const LowestTaken& taken, std::int64_t pixels,
              image::Joined& joined) {
        if (told == TILES_TOLD) {
            ++untoldTiles;
            untoldPixels += pixels;
            return;
        }
        ++told;
        image::Refusal warning{.kind = request.reference != nullptr
                                           ? image::Why::PngNewColourShared
                                           : image::Why::PngLowestIndexTaken,
                               .path = path,
                               .number = taken.index,
                               .count = pixels,
                               .x = taken.x,
                               .y = taken.y,
                               .colour = taken.colour};
        // Lists the indices the palette has for this colour, so the warning shows what the taken
        // one was chosen from.
        for (const std::uint8_t index : colours.IndicesOf(taken.colour)) {
            warning.numbers.push_back(index);
        }
        joined.warnings.push_back(std::move(warning));
    }

    // Held by reference, so the request must outlive this object.
    const FormatJoinRequest& request;
    TilePalette colours;
    // Both buffers are reused by each Read, so two reads must not overlap on one object.
    std::array<std::uint8_t, image::TILE_BYTES> before{};
    std::array<std::uint8_t, image::TILE_BYTES> unturned{};
    std::size_t told = 0;
    std::int64_t untoldTiles = 0;
    std::int64_t untoldPixels = 0;
};

}  // namespace

// Size and count are checked before the palette vote, so a request that cannot fit is refused
// before any tile is opened.
image::Result<image::Joined> JoinFormat(const FormatJoinRequest& request,
                                        image::SplitProgress& progress) {
    const image::Result<image::Dimensions> size =
        image::CheckJoinDimensions(request.width, request.height);
    if (!size.Ok()) {
        return size.Failure();
    }
    const image::TileGrid grid(size.Value().width, size.Value().height);
    // With a map the cells must fill the grid, however few tiles they share: a 256 x 192 image has
    // 4 x 3 places and needs 12 entries.
    const std::int64_t shown =
        request.cells.empty() ? std::ssize(request.tiles) : std::ssize(request.cells);
    if (shown != grid.Count()) {
        image::Refusal refusal = image::Refused(image::Why::NoSuchTile);
        refusal.number = shown;
        refusal.count = grid.Count();
        return refusal;
    }
    std::vector<std::uint8_t> palette;
    // A given palette wins without a vote. Raw tiles without one leave it empty, as their bytes
    // are already indices.
    if (request.palette) {
        palette = *request.palette;
    } else if (request.format == TileFormat::Png) {
        image::Result<std::vector<std::uint8_t>> vote = VotePalette(request.tiles);
        if (!vote.Ok()) {
            return vote.Failure();
        }
        palette = std::move(vote).Value();
    }
    // Must be made before palette is moved into the join request below, while the vector still
    // holds the colours.
    FormatTiles tiles(request, palette);
    image::JoinRequest join;
    join.width = request.width;
    join.height = request.height;
    join.imagePath = request.imagePath;
    join.tiles = &tiles;
    join.palette = std::move(palette);
    join.alsoRead = request.alsoRead;
    join.encoder = request.encoder;
    // The reference is read during the join too, so its reads are declared beside the caller's
    // own.
    if (request.reference != nullptr) {
        const std::vector<image::PlannedRead> reads = request.reference->Reads();
        join.alsoRead.insert(join.alsoRead.end(), reads.begin(), reads.end());
    }
    if (request.changes != nullptr) {
        // A refusal from Check is handed back to JoinTiles as the callback's result.
        join.told = [&](std::int64_t n, std::span<const std::uint8_t, image::TILE_BYTES> tile) {
            return request.changes->Check(n, tile);
        };
    }
    return image::JoinTiles(join, progress);
}

}  // namespace qtesk::exchange
