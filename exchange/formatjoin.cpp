#include "exchange/formatjoin.h"

#include <map>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "exchange/pngtile.h"
#include "image/dimensions.h"
#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

image::Result<std::vector<std::string>> ManifestTilePaths(const Manifest& manifest,
                                                          const std::string& manifestPath) {
    // Beside the manifest's own file, wherever a link to it lies.
    std::string folder = manifestPath.substr(0, manifestPath.find_last_of('/') + 1);
    if (image::StatusOf(manifestPath).isLink) {
        const std::optional<std::string> real = image::RealPath(manifestPath);
        if (!real) {
            return image::Refused(image::Why::CannotOpen, manifestPath, image::LastError());
        }
        folder = real->substr(0, real->find_last_of('/') + 1);
    }
    const image::FileIdentity folderIdentity = image::FolderOf(folder.empty() ? "./" : folder);
    // What the listing says is a plain file needs no look of its own.
    std::unordered_set<std::string> plain;
    if (const auto entries = image::EntriesInFolder(folder.empty() ? "." : folder)) {
        for (const image::FolderEntry& entry : *entries) {
            if (entry.kind == image::FolderEntry::Kind::Regular) {
                plain.insert(entry.name);
            }
        }
    }
    std::vector<std::string> paths;
    paths.reserve(manifest.tiles.size());
    for (const ManifestTile& tile : manifest.tiles) {
        std::string path = folder + tile.name;
        // A link may lead to another name in the folder, never out of it.
        if (!plain.contains(tile.name) && image::StatusOf(path).isLink) {
            const std::optional<std::string> to = image::RealPath(path);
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

namespace {

// The 256-entry palette that most tiles carry; a tie goes to the one met first.
std::vector<std::uint8_t> SharedPalette(const std::vector<std::string>& tiles) {
    std::map<std::vector<std::uint8_t>, std::pair<std::int64_t, std::int64_t>> seen;
    std::int64_t order = 0;
    for (const std::string& path : tiles) {
        image::Result<image::InputFile> tile = image::InputFile::Open(path);
        if (!tile.Ok()) {
            continue;
        }
        std::vector<std::uint8_t> palette = PngTilePalette(tile.Value());
        if (!palette.empty()) {
            auto [at, fresh] = seen.try_emplace(std::move(palette), 0, order++);
            // More than half of the tiles: no other palette can be carried by more.
            if (++at->second.first > std::ssize(tiles) / 2) {
                return at->first;
            }
        }
    }
    const std::vector<std::uint8_t>* best = nullptr;
    std::pair<std::int64_t, std::int64_t> bestCount{0, 0};
    for (const auto& [palette, counted] : seen) {
        if (best == nullptr || counted.first > bestCount.first ||
            (counted.first == bestCount.first && counted.second < bestCount.second)) {
            best = &palette;
            bestCount = counted;
        }
    }
    return best ? *best : std::vector<std::uint8_t>();
}

// The request's tiles by their paths, raw or PNG mapped to the palette's indices.
class FormatTiles final : public image::TileSource {
public:
    FormatTiles(const FormatJoinRequest& asked, std::span<const std::uint8_t> palette)
        : request(asked), colours(palette) {}

    image::Result<image::FileIdentity> Read(std::int64_t n,
                                            std::span<std::uint8_t, image::TILE_BYTES> into,
                                            image::Joined& /*joined*/) override {
        const std::string& path = request.tiles[static_cast<std::size_t>(n)];
        if (request.format == TileFormat::Raw) {
            return image::ReadExactLengthInto(path, into, image::Why::TileWrongLength);
        }
        image::Result<image::InputFile> tile = image::InputFile::Open(path);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        const image::FileIdentity identity = tile.Value().Identity();
        const image::Result<TileRead> got =
            ReadPngTile(tile.Value(), colours, into.data(), image::TILE_SIZE);
        if (!got.Ok()) {
            return got.Failure();
        }
        if (const std::optional<LowestTaken>& taken = got.Value().lowest) {
            if (!lowest) {
                lowest = image::Refused(image::Why::PngLowestIndexTaken, path);
                lowest->x = taken->x;
                lowest->y = taken->y;
                lowest->colour = taken->colour;
                lowest->number = taken->index;
            }
            ++lowest->count;
        }
        return identity;
    }

    std::string Path(std::int64_t n) const override {
        return request.tiles[static_cast<std::size_t>(n)];
    }

    // That the lowest index was taken is told once, naming the first tile.
    void Finish(image::Joined& joined) override {
        if (lowest) {
            joined.warnings.push_back(*lowest);
        }
    }

private:
    const FormatJoinRequest& request;
    TilePalette colours;
    std::optional<image::Refusal> lowest;
};

}  // namespace

image::Result<image::Joined> JoinFormat(const FormatJoinRequest& request,
                                        image::SplitProgress& progress) {
    const image::Result<image::Dimensions> size =
        image::CheckJoinDimensions(request.width, request.height);
    if (!size.Ok()) {
        return size.Failure();
    }
    const image::TileGrid grid(size.Value().width, size.Value().height);
    if (std::ssize(request.tiles) != grid.Count()) {
        image::Refusal refusal = image::Refused(image::Why::NoSuchTile);
        refusal.number = std::ssize(request.tiles);
        refusal.count = grid.Count();
        return refusal;
    }
    std::vector<std::uint8_t> palette =
        request.palette ? *request.palette
                        : (request.format == TileFormat::Png ? SharedPalette(request.tiles)
                                                             : std::vector<std::uint8_t>());
    FormatTiles tiles(request, palette);
    image::JoinRequest join;
    join.width = request.width;
    join.height = request.height;
    join.imagePath = request.imagePath;
    join.tiles = &tiles;
    join.palette = std::move(palette);
    join.alsoRead = request.alsoRead;
    join.encoder = request.encoder;
    return image::JoinTiles(join, progress);
}

}  // namespace qtesk::exchange
