/*
 * Joins a grid of raw or PNG tiles into one image file and, where there is a palette and a name
 * for it, a palette file beside it. Sizes, tile count and the image's name are checked first; then
 * tiles are read in grid order into a band 64 rows high, which is written out as each grid row
 * ends. Output goes to temporary files that take their final names only after every tile has been
 * read and both files are closed. The identities of the tiles read are kept so that no rename
 * replaces one of them.
 */
#include "image/exchangejoin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "image/dimensions.h"
#include "image/imageloader.h"
#include "image/pngtile.h"
#include "image/rawfile.h"

namespace qtesk::image {

std::vector<std::string> ManifestTilePaths(const Manifest& manifest,
                                           const std::string& manifestPath) {
    // The folder keeps its slash: maps/a.json with a tile t0.png gives maps/t0.png. Without a
    // slash the tile's name stands alone.
    const std::size_t slash = manifestPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : manifestPath.substr(0, slash + 1);
    std::vector<std::string> paths;
    for (const ManifestTile& tile : manifest.tiles) {
        paths.push_back(folder + tile.name);
    }
    return paths;
}

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// Device and inode together tell a file apart, so a tile reached by another path or a hard link
// still counts as the same one.
Identity IdentityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// What lies at a name the join writes: nothing, or a regular file to be replaced.
Result<std::optional<struct stat>> CheckTarget(const std::string& path) {
    // Caught before stat, which would report a missing out/ as ENOENT and so as a free name.
    if (path.ends_with('/')) {
        return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::optional<struct stat>();
        }
        return Refused(Why::CannotWrite, path, LastError());
    }
    if (S_ISDIR(info.st_mode)) {
        return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
    }
    if (!S_ISREG(info.st_mode)) {
        return Refused(Why::CannotWrite, path, NotARegularFile());
    }
    return std::optional(info);
}

// A new file beside the target, removed again unless it took the target's name.
class Pending {
public:
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    // An empty path means there is nothing to remove: Create has not succeeded, or RenameTo has.
    // Any early return of the join thus cleans up by itself.
    ~Pending() {
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }

    // The temporary file goes in the target's own folder because rename cannot cross file systems.
    // Only a name already in use leads to another attempt, from -0.tmp up to -99.tmp; another
    // failure ends the loop and is returned.
    Result<> Create(const std::string& target, const std::optional<struct stat>& old) {
        shown = target;
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        Result<> made = Done{};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = folder + "qtesk-join-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(attempt) + ".tmp";
            made = file.Create(name, target);
            if (made.Ok()) {
                path = name;
                if (old) {
                    file.TakeModeAndOwner(*old);
                }
                return made;
            }
            if (made.Failure().reason != std::errc::file_exists) {
                break;
            }
        }
        return made;
    }
    Result<> Write(std::span<const std::uint8_t> bytes) { return file.Write(bytes); }
    Result<> Close() { return file.Close(); }
    Result<> RenameTo(const std::string& target) {
        if (::rename(path.c_str(), target.c_str()) != 0) {
            return Refused(Why::CannotWrite, shown, LastError());
        }
        // The temporary name is gone now; clearing it keeps the destructor from unlinking it.
        path.clear();
        return Done{};
    }

private:
    OutputFile file;
    std::string path;
    // The target given to Create, so a failed rename is reported under the name the caller knows.
    std::string shown;
};

// An open tile, closed again on the way out.
Result<Descriptor> OpenTile(const std::string& path, struct stat& info) {
    Descriptor tile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!tile.IsOpen()) {
        return Refused(Why::CannotOpen, path, LastError());
    }
    // Taken from the open descriptor, so length and identity belong to the very file that is read,
    // even if the path is changed meanwhile.
    if (::fstat(tile.Get(), &info) != 0) {
        return Refused(Why::CannotRead, path, LastError());
    }
    if (!S_ISREG(info.st_mode)) {
        return Refused(Why::CannotOpen, path, NotARegularFile());
    }
    return tile;
}

// The 256-entry palette that most tiles carry; a tie goes to the one met first.
std::vector<std::uint8_t> SharedPalette(const std::vector<std::string>& tiles) {
    // Each palette with the number of tiles carrying it and the order in which it was first met.
    std::map<std::vector<std::uint8_t>, std::pair<std::int64_t, std::int64_t>> seen;
    std::int64_t order = 0;
    for (const std::string& path : tiles) {
        const Descriptor tile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!tile.IsOpen()) {
            // Passed over here; the join opens the tile again and reports the failure then.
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
        // The map runs in order of palette bytes, not of meeting, so ties need the stored order:
        // tiles A, B, B, A count two each, and A wins with order 0 against 1.
        if (best == nullptr || counted.first > bestCount.first ||
            (counted.first == bestCount.first && counted.second < bestCount.second)) {
            best = &palette;
            bestCount = counted;
        }
    }
    return best ? *best : std::vector<std::uint8_t>();
}

Result<> ReadRawTile(int fd, const struct stat& info, const std::string& path, std::uint8_t* into,
                     std::size_t stride) {
    if (info.st_size != TILE_BYTES) {
        Refusal refusal = Refused(Why::TileWrongLength, path);
        refusal.number = info.st_size;
        return refusal;
    }
    std::array<std::uint8_t, TILE_BYTES> tile{};
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so it goes on until the tile is full. Getting 0
    // means the file has become shorter since its length was taken.
    while (done < tile.size()) {
        const ssize_t got = ::read(fd, tile.data() + done, tile.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return Refused(Why::CannotRead, path, got < 0 ? LastError() : ChangedLengthWhileRead());
        }
        done += static_cast<std::size_t>(got);
    }
    // Rows that touch in the tile lie a stride apart in the band: in an image 128 wide, row 1 goes
    // 128 bytes after row 0.
    for (std::size_t r = 0; r < TILE_SIZE; ++r) {
        std::memcpy(into + r * stride, tile.data() + r * TILE_SIZE, TILE_SIZE);
    }
    return Done{};
}

}  // namespace

// Refusals before the first tile come alone; from the reading loop on they carry what was joined
// so far, so the caller can tell how many tiles were read.
Result<Joined> JoinFormat(const FormatJoinRequest& request, SplitProgress& progress) {
    const Result<Dimensions> size = CheckJoinDimensions(request.width, request.height);
    if (!size.Ok()) {
        return size.Failure();
    }
    const TileGrid grid(size.Value().width, size.Value().height);
    // An exact match keeps the tile lookup in the loop within range; 128 x 192 needs 6 tiles.
    if (std::ssize(request.tiles) != grid.Count()) {
        Refusal refusal = Refused(Why::NoSuchTile);
        refusal.number = std::ssize(request.tiles);
        refusal.count = grid.Count();
        return refusal;
    }
    const std::vector<std::string> paletteNames = PaletteCandidates(request.imagePath);
    const std::string palettePath = paletteNames.empty() ? std::string() : paletteNames.front();
    // With one name for both, the second rename would replace the image with its palette.
    if (palettePath == request.imagePath) {
        return Refused(Why::PaletteOverImage, palettePath);
    }
    const Result<std::optional<struct stat>> target = CheckTarget(request.imagePath);
    if (!target.Ok()) {
        return target.Failure();
    }

    // A palette in the request wins, PNG tiles otherwise vote for one, and raw tiles get none. It
    // is settled before the loop because each PNG tile is read against it.
    const std::vector<std::uint8_t> palette =
        request.palette ? *request.palette
                        : (request.format == TileFormat::Png ? SharedPalette(request.tiles)
                                                             : std::vector<std::uint8_t>());
    const TilePalette colours(palette);

    Joined joined;
    Pending image;
    if (Result<> made = image.Create(request.imagePath, target.Value()); !made.Ok()) {
        return made.Failure();
    }
    // One grid row is held at a time, so memory grows with the width alone: an image 128 wide
    // needs 128 * 64 = 8192 bytes.
    const auto rowBytes = static_cast<std::size_t>(grid.Columns()) * TILE_SIZE;
    std::vector<std::uint8_t> band;
    try {
        band.resize(rowBytes * TILE_SIZE);
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, request.imagePath);
    }
    std::set<Identity> read;
    std::optional<Refusal> lowest;
    progress.Begin(grid.Count());
    // Every return from inside the loop goes through here, so that the progress begun above is
    // also ended.
    const auto failed = [&](Refusal refusal) -> Result<Joined> {
        progress.End();
        return {std::move(refusal), joined};
    };
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        progress.Step(n);
        const std::string& path = request.tiles[static_cast<std::size_t>(n)];
        struct stat info {};
        Result<Descriptor> tile = OpenTile(path, info);
        if (!tile.Ok()) {
            return failed(tile.Failure());
        }
        // A set, so the same file may stand at several places in the grid.
        read.insert(IdentityOf(info));
        // Column 2 starts 128 bytes into each row of the band.
        std::uint8_t* into = band.data() + static_cast<std::size_t>(grid.Column(n)) * TILE_SIZE;
        if (request.format == TileFormat::Raw) {
            if (Result<> got = ReadRawTile(tile.Value().Get(), info, path, into, rowBytes);
                !got.Ok()) {
                return failed(got.Failure());
            }
        } else {
            const Result<TileRead> got =
                ReadPngTile(tile.Value().Get(), colours, path, into, rowBytes);
            if (!got.Ok()) {
                return failed(got.Failure());
            }
            // Many tiles make one warning: the first gives the path, place, colour and index, and
            // each one, the first included, adds to the count.
            if (const std::optional<LowestTaken>& taken = got.Value().lowest) {
                if (!lowest) {
                    lowest = Refused(Why::PngLowestIndexTaken, path);
                    lowest->x = taken->x;
                    lowest->y = taken->y;
                    lowest->colour = taken->colour;
                    lowest->number = taken->index;
                }
                ++lowest->count;
            }
        }
        // The band is not cleared between rows, so each tile has to fill its whole 64 x 64 square
        // or pixels of the row above would remain.
        if (grid.EndsRow(n)) {
            if (Result<> put = image.Write(band); !put.Ok()) {
                return failed(put.Failure());
            }
        }
        ++joined.tilesRead;
    }
    progress.End();
    if (lowest) {
        joined.warnings.push_back(*lowest);
    }
    // Closed before any rename, so a failure reported only at closing still leaves the old image
    // in place.
    if (Result<> closed = image.Close(); !closed.Ok()) {
        return {closed.Failure(), joined};
    }

    // Renaming over a tile would take its name away from it.
    const auto isATile = [&](const std::string& path) {
        // Looked up afresh, after all tiles are known. Where stat fails, nothing is found that a
        // rename could take from the tiles.
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && read.count(IdentityOf(info)) != 0;
    };
    if (isATile(request.imagePath)) {
        return {Refused(Why::IsATile, request.imagePath), joined};
    }
    Pending paletteFile;
    const bool withPalette = !palette.empty() && !palettePath.empty();
    if (!palette.empty() && palettePath.empty()) {
        joined.warnings.push_back(Refused(Why::NoPaletteName, request.imagePath));
    }
    // The palette file is made, written and closed before the image is renamed, so a failure up to
    // here changes neither old file.
    if (withPalette) {
        const Result<std::optional<struct stat>> old = CheckTarget(palettePath);
        if (!old.Ok()) {
            return {old.Failure(), joined};
        }
        if (isATile(palettePath)) {
            return {Refused(Why::IsATile, palettePath), joined};
        }
        Result<> put = paletteFile.Create(palettePath, old.Value());
        if (put.Ok()) {
            put = paletteFile.Write(palette);
        }
        if (put.Ok()) {
            put = paletteFile.Close();
        }
        if (!put.Ok()) {
            return {put.Failure(), joined};
        }
    }
    // The image goes first. If this fails, both temporary files are removed; if the palette's
    // rename fails after it, the image already has its new contents.
    if (Result<> moved = image.RenameTo(request.imagePath); !moved.Ok()) {
        return {moved.Failure(), joined};
    }
    if (withPalette) {
        if (Result<> moved = paletteFile.RenameTo(palettePath); !moved.Ok()) {
            return {moved.Failure(), joined};
        }
        joined.palettePath = palettePath;
    } else if (const Result<FoundPalette> stale = FindPalette(request.imagePath);
               stale.Ok() && !stale.Value().path.empty()) {
        // An open of the image would take an old one for the image's own palette.
        joined.warnings.push_back(Refused(Why::StalePalette, stale.Value().path));
    }
    return joined;
}

}  // namespace qtesk::image
