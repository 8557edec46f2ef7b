#include "exchange/formatjoin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "exchange/pngtile.h"
#include "image/dimensions.h"
#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

std::vector<std::string> ManifestTilePaths(const Manifest& manifest,
                                           const std::string& manifestPath) {
    const std::size_t slash = manifestPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : manifestPath.substr(0, slash + 1);
    std::vector<std::string> paths;
    for (const ManifestTile& tile : manifest.tiles) {
        paths.push_back(folder + tile.name);
    }
    return paths;
}

namespace {

// An open tile, closed again on the way out.
image::Result<image::Descriptor> OpenTile(const std::string& path, struct stat& info) {
    image::Descriptor tile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!tile.IsOpen()) {
        return image::Refused(image::Why::CannotOpen, path, image::LastError());
    }
    if (::fstat(tile.Get(), &info) != 0) {
        return image::Refused(image::Why::CannotRead, path, image::LastError());
    }
    if (!S_ISREG(info.st_mode)) {
        return image::Refused(image::Why::CannotOpen, path, image::NotARegularFile());
    }
    return tile;
}

// The 256-entry palette that most tiles carry; a tie goes to the one met first.
std::vector<std::uint8_t> SharedPalette(const std::vector<std::string>& tiles) {
    std::map<std::vector<std::uint8_t>, std::pair<std::int64_t, std::int64_t>> seen;
    std::int64_t order = 0;
    for (const std::string& path : tiles) {
        const image::Descriptor tile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!tile.IsOpen()) {
            continue;
        }
        std::vector<std::uint8_t> palette = PngTilePalette(tile.Get());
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

image::Result<> ReadRawTile(int fd, const struct stat& info, const std::string& path,
                            std::span<std::uint8_t, image::TILE_BYTES> into) {
    if (info.st_size != image::TILE_BYTES) {
        image::Refusal refusal = image::Refused(image::Why::TileWrongLength, path);
        refusal.number = info.st_size;
        return refusal;
    }
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::read(fd, into.data() + done, into.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return image::Refused(image::Why::CannotRead, path,
                                  got < 0 ? image::LastError() : image::ChangedLengthWhileRead());
        }
        done += static_cast<std::size_t>(got);
    }
    return image::Done{};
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
        struct stat info {};
        const image::Result<image::Descriptor> tile = OpenTile(path, info);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        const image::FileIdentity identity{info.st_dev, info.st_ino, true};
        if (request.format == TileFormat::Raw) {
            if (image::Result<> got = ReadRawTile(tile.Value().Get(), info, path, into);
                !got.Ok()) {
                return got.Failure();
            }
            return identity;
        }
        const image::Result<TileRead> got =
            ReadPngTile(tile.Value().Get(), colours, path, into.data(), image::TILE_SIZE);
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
    return image::JoinTiles(join, progress);
}

}  // namespace qtesk::exchange
