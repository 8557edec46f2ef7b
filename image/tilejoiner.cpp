#include "image/tilejoiner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "image/bytebuffer.h"
#include "image/dimensions.h"
#include "image/imageloader.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"

namespace qtesk::image {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// A name the join writes: shown is the user's, path where the file really is (what a symbolic
// link names), old the file there before, when there was one.
struct Target {
    std::string shown;
    std::string path;
    std::optional<struct stat> old;
};

// Only a regular file, or nothing, may be replaced: a rename over a device or a fifo would
// swap the node itself for a file.
Result<Target> CheckTarget(const std::string& path) {
    if (path.ends_with('/')) {
        return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
    }
    Target target{path, path, std::nullopt};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return target;  // a new file, or a link to nothing, which the file then replaces
        }
        return Refused(Why::CannotWrite, path, LastError());
    }
    if (S_ISDIR(info.st_mode)) {
        return Refused(Why::CannotWrite, path, std::make_error_code(std::errc::is_a_directory));
    }
    if (!S_ISREG(info.st_mode)) {
        return Refused(Why::CannotWrite, path, NotARegularFile());
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return Refused(Why::CannotWrite, path, LastError());
        }
        target.path = real;
        std::free(real);
    }
    target.old = info;
    return target;
}

bool SameFile(const Target& a, const Target& b) {
    if (a.path == b.path) {
        return true;
    }
    // One inode with a single name is one entry, whatever the names (a case-blind file system).
    return a.old && b.old && a.old->st_dev == b.old->st_dev && a.old->st_ino == b.old->st_ino &&
           a.old->st_nlink == 1;
}

// A short name, so that a target whose name is as long as the system allows still has room
// beside it.
std::string SpareName(const std::string& beside, int attempt) {
    const std::size_t slash = beside.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
    return folder + "qtesk-join-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
           ".tmp";
}

// Tries spare names beside the target until make takes one; none when make fails otherwise than
// on a taken name, or when every name is taken.
template <typename Make>
std::optional<std::string> TakeSpareName(const std::string& beside, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = SpareName(beside, attempt);
        const std::error_code error = make(name);
        if (!error) {
            return name;
        }
        if (error != std::errc::file_exists) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A file beside the target that is removed again unless it was renamed into place. It takes the
// old file's mode, and its owner and group where the system lets us.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }

    Result<> Create(const Target& target) {
        shown = target.shown;
        Result<> made = Done{};
        const std::optional<std::string> taken =
            TakeSpareName(target.path, [&](const std::string& name) {
                made = file.Create(name, shown);
                return made.Ok() ? std::error_code() : made.Failure().reason;
            });
        if (!taken) {
            return made;
        }
        path = *taken;
        if (target.old) {
            file.TakeModeAndOwner(*target.old);
        }
        return Done{};
    }
    Result<> Write(std::span<const std::uint8_t> bytes) { return file.Write(bytes); }
    Result<> Close() { return file.Close(); }

    Result<> RenameTo(const Target& target) {
        if (::rename(path.c_str(), target.path.c_str()) != 0) {
            return Refused(Why::CannotWrite, shown, LastError());
        }
        path.clear();
        return Done{};
    }

private:
    OutputFile file;
    std::string path;
    std::string shown;
};

// The old image under a second name while the palette is put in place, so that a palette that
// fails leaves the old image where it was.
class KeptImage {
public:
    explicit KeptImage(const Target& image) : target(image) {
        if (target.old) {
            spare = TakeSpareName(target.path, [&](const std::string& name) {
                return ::link(target.path.c_str(), name.c_str()) == 0 ? std::error_code()
                                                                      : LastError();
            });
        }
    }
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;
    ~KeptImage() {
        if (spare) {
            ::unlink(spare->c_str());
        }
    }

    // Should the old image not go back, it stays under the spare name rather than be lost.
    void PutBack() {
        if (spare) {
            [[maybe_unused]] const int back = ::rename(spare->c_str(), target.path.c_str());
            spare.reset();
        } else if (!target.old) {
            ::unlink(target.path.c_str());
        }
    }

private:
    const Target& target;
    std::optional<std::string> spare;
};

Identity Key(const FileIdentity& identity) {
    return {identity.device, identity.inode};
}

// Whether the path names one of the files the join read; a name that does not exist names none.
bool IsOneOf(const std::string& path, const std::set<Identity>& read) {
    const Result<FileContent> probe = ReadFileStart(path, 0);
    return probe.Ok() && read.count(Key(probe.Value().identity)) != 0;
}

// A tile or a palette copy, which must hold exactly length bytes. The length decides, so a huge
// file in its place is never read whole.
Result<FileContent> ReadExactly(const std::string& path, std::size_t length, Why wrongLength) {
    Result<FileContent> file = ReadFileStart(path, length);
    if (file.Ok() && file.Value().length != static_cast<std::int64_t>(length)) {
        Refusal refusal = Refused(wrongLength, path);
        refusal.number = file.Value().length;
        return refusal;
    }
    return file;
}

// The copies must all be there and all alike; one picked by number needs only itself. No bytes
// when there is no palette to write.
Result<std::vector<std::uint8_t>> ChoosePalette(const std::string& stem, const TileGrid& grid,
                                                std::optional<std::int64_t> picked,
                                                std::set<Identity>& read, Joined& joined) {
    std::vector<std::uint8_t> bytes;
    if (picked) {
        const Result<FileContent> copy = ReadExactly(TilePaletteFileName(stem, *picked),
                                                     PALETTE_BYTES, Why::PaletteCopyWrongLength);
        if (!copy.Ok()) {
            return copy.Failure();
        }
        read.insert(Key(copy.Value().identity));
        bytes.assign(copy.Value().bytes.begin(), copy.Value().bytes.end());
        return bytes;
    }
    std::int64_t present = 0;
    std::optional<std::string> odd;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        const std::string path = TilePaletteFileName(stem, n);
        const Result<FileContent> copy = ReadFileStart(path, PALETTE_BYTES);
        if (!copy.Ok()) {
            odd = odd.value_or(path);
            continue;
        }
        ++present;
        const FileContent& got = copy.Value();
        read.insert(Key(got.identity));
        const bool alike =
            got.length == PALETTE_BYTES &&
            (bytes.empty() || std::equal(got.bytes.begin(), got.bytes.end(), bytes.begin()));
        if (!alike) {
            odd = odd.value_or(path);
        } else if (bytes.empty()) {
            bytes.assign(got.bytes.begin(), got.bytes.end());
        }
    }
    if (present == 0) {
        bytes.clear();  // no palette copies: the tiles were grey
    } else if (odd) {
        bytes.clear();
        joined.warnings.push_back(Refused(Why::PaletteCopiesDiffer, *odd));
    }
    return bytes;
}

std::optional<struct timespec> ModifiedAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mtim;
}

bool Before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A split without a palette leaves the copies of an earlier one beside its new tiles. An edited
// tile is newer than its copy too, so only copies older than every tile are suspect. A split
// writes the last copy after the first tile, so the usual join looks at two files.
std::optional<Refusal> CopiesOlderThanTiles(const std::string& stem, std::int64_t count,
                                            std::optional<std::int64_t> picked) {
    const std::optional<struct timespec> firstTile = ModifiedAt(TileFileName(stem, 0));
    if (!firstTile) {
        return std::nullopt;
    }
    const std::int64_t first = picked.value_or(0);
    const std::int64_t last = picked ? *picked : count - 1;
    struct timespec newestCopy {};
    std::int64_t newest = -1;
    for (std::int64_t n = last; n >= first; --n) {
        const std::optional<struct timespec> at = ModifiedAt(TilePaletteFileName(stem, n));
        if (!at || !Before(*at, *firstTile)) {
            return std::nullopt;
        }
        if (newest < 0 || Before(newestCopy, *at)) {
            newestCopy = *at;
            newest = n;
        }
    }
    for (std::int64_t n = 1; n < count; ++n) {
        const std::optional<struct timespec> at = ModifiedAt(TileFileName(stem, n));
        if (!at || !Before(newestCopy, *at)) {
            return std::nullopt;
        }
    }
    Refusal warning = Refused(Why::PaletteCopiesOlderThanTiles, TilePaletteFileName(stem, newest));
    warning.count = last - first + 1;
    return warning;
}

// Copies a row of tiles into the image's rows and writes them, a few rows at a time so that the
// buffer stays small beside the tiles.
Result<> WriteBand(const std::vector<ByteBuffer>& tiles, std::vector<std::uint8_t>& rows,
                   std::size_t rowBytes, PendingFile& image) {
    const std::size_t rowsAtOnce = rows.size() / rowBytes;
    for (std::size_t first = 0; first < TILE_SIZE; first += rowsAtOnce) {
        const std::size_t count = std::min<std::size_t>(rowsAtOnce, TILE_SIZE - first);
        for (std::size_t r = 0; r < count; ++r) {
            for (std::size_t column = 0; column < tiles.size(); ++column) {
                std::memcpy(rows.data() + r * rowBytes + column * TILE_SIZE,
                            tiles[column].data() + (first + r) * TILE_SIZE, TILE_SIZE);
            }
        }
        if (Result<> put = image.Write(std::span(rows).first(count * rowBytes)); !put.Ok()) {
            return put;
        }
    }
    return Done{};
}

constexpr std::size_t ROWS_BUFFER_BYTES = std::size_t{1} << 20;

// What the join writes and reads from, checked before anything is written.
struct JoinPlan {
    TileGrid grid;
    std::string stem;
    std::vector<std::string> paletteNames;  // where an open of the image would look
    std::string palettePath;                // where the palette goes; empty for no room
    Target image;
};

Result<JoinPlan> PlanJoin(const JoinRequest& request) {
    const Result<Dimensions> size = CheckJoinDimensions(request.width, request.height);
    if (!size.Ok()) {
        return size.Failure();
    }
    const TileGrid grid(size.Value().width, size.Value().height);
    if (request.paletteFrom && (*request.paletteFrom < 0 || *request.paletteFrom >= grid.Count())) {
        Refusal refusal = Refused(Why::NoSuchTile);
        refusal.number = *request.paletteFrom;
        refusal.count = grid.Count();
        return refusal;
    }
    std::vector<std::string> paletteNames = PaletteCandidates(request.imagePath);
    std::string palettePath = paletteNames.empty() ? std::string() : paletteNames.front();
    // The image would be renamed to its own palette's name: it could not be opened as itself.
    if (palettePath == request.imagePath) {
        return Refused(Why::PaletteOverImage, palettePath);
    }
    Result<Target> image = CheckTarget(request.imagePath);
    if (!image.Ok()) {
        return image.Failure();
    }
    return JoinPlan{grid, TileStem(request.basePath), std::move(paletteNames),
                    std::move(palettePath), std::move(image).Value()};
}

// Tile n, from the request's source or else the split's raw file, noted as read.
Result<ByteBuffer> ReadTile(const JoinPlan& plan, const JoinRequest& request, std::int64_t n,
                            std::set<Identity>& read, Joined& joined) {
    if (request.tiles == nullptr) {
        Result<FileContent> tile =
            ReadExactly(TileFileName(plan.stem, n), TILE_BYTES, Why::TileWrongLength);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        read.insert(Key(tile.Value().identity));
        return std::move(tile.Value().bytes);
    }
    ByteBuffer bytes;
    try {
        bytes = ByteBuffer(TILE_BYTES);
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, plan.image.shown);
    }
    const Result<FileIdentity> from = request.tiles->Read(
        n, std::span<std::uint8_t, TILE_BYTES>(bytes.data(), TILE_BYTES), joined);
    if (!from.Ok()) {
        return from.Failure();
    }
    read.insert(Key(from.Value()));
    return bytes;
}

// Reads every tile into the pending image, band by band. Each tile is taken as it comes, so a
// missing tile is found before the memory of a band is.
Result<> CopyTiles(const JoinPlan& plan, const JoinRequest& request, PendingFile& image,
                   std::set<Identity>& read, SplitProgress& progress, Joined& joined) {
    const TileGrid& grid = plan.grid;
    const auto rowBytes = static_cast<std::size_t>(grid.Columns() * TILE_SIZE);
    std::vector<ByteBuffer> band;
    std::vector<std::uint8_t> rows;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        progress.Step(n);
        Result<ByteBuffer> tile = ReadTile(plan, request, n, read, joined);
        if (!tile.Ok()) {
            return tile.Failure();
        }
        try {
            band.push_back(std::move(tile).Value());
            if (grid.EndsRow(n) && rows.empty()) {
                rows.resize(std::clamp<std::size_t>(ROWS_BUFFER_BYTES / rowBytes, 1, TILE_SIZE) *
                            rowBytes);
            }
        } catch (const std::bad_alloc&) {
            return Refused(Why::OutOfMemory, plan.image.shown);
        }
        if (grid.EndsRow(n)) {
            if (Result<> put = WriteBand(band, rows, rowBytes, image); !put.Ok()) {
                return put;
            }
            band.clear();
        }
        ++joined.tilesRead;
    }
    if (request.tiles != nullptr) {
        request.tiles->Finish(joined);
    }
    return image.Close();
}

// The palette, when the copies give one, written beside the image under a pending name.
Result<std::optional<Target>> PreparePalette(const JoinPlan& plan, const JoinRequest& request,
                                             PendingFile& palette, std::set<Identity>& read,
                                             Joined& joined) {
    Result<std::vector<std::uint8_t>> chosen =
        request.palette ? Result<std::vector<std::uint8_t>>(*request.palette)
                        : ChoosePalette(plan.stem, plan.grid, request.paletteFrom, read, joined);
    if (!chosen.Ok()) {
        return chosen.Failure();
    }
    if (chosen.Value().empty()) {
        return std::optional<Target>();
    }
    if (plan.palettePath.empty()) {
        joined.warnings.push_back(Refused(Why::NoPaletteName, request.imagePath));
        return std::optional<Target>();
    }
    Result<Target> target = CheckTarget(plan.palettePath);
    if (!target.Ok()) {
        return target.Failure();
    }
    if (SameFile(target.Value(), plan.image)) {
        return Refused(Why::PaletteOverImage, plan.palettePath);
    }
    if (IsOneOf(plan.palettePath, read)) {
        return Refused(Why::IsATile, plan.palettePath);
    }
    Result<> put = palette.Create(target.Value());
    if (put.Ok()) {
        put = palette.Write(chosen.Value());
    }
    if (put.Ok()) {
        put = palette.Close();
    }
    if (!put.Ok()) {
        return put.Failure();
    }
    if (!request.palette) {
        if (std::optional<Refusal> old =
                CopiesOlderThanTiles(plan.stem, plan.grid.Count(), request.paletteFrom)) {
            joined.warnings.push_back(*old);
        }
    }
    return std::optional(std::move(target).Value());
}

// The image and its palette take their names; a palette that cannot brings the old image back.
Result<> PutInPlace(const JoinPlan& plan, PendingFile& image, PendingFile& palette,
                    const std::optional<Target>& paletteTarget, const std::set<Identity>& read,
                    Joined& joined) {
    // Renaming over a tile would take its name away from it.
    if (IsOneOf(plan.image.shown, read)) {
        return Refused(Why::IsATile, plan.image.shown);
    }
    KeptImage kept(plan.image);
    if (Result<> moved = image.RenameTo(plan.image); !moved.Ok()) {
        return moved;
    }
    if (paletteTarget) {
        if (Result<> moved = palette.RenameTo(*paletteTarget); !moved.Ok()) {
            kept.PutBack();
            return moved;
        }
        joined.palettePath = plan.palettePath;
    } else if (const Result<FoundPalette> stale = FindPalette(plan.image.shown);
               stale.Ok() && !stale.Value().path.empty()) {
        // An open of the image would take an old one for the image's own palette.
        joined.warnings.push_back(Refused(Why::StalePalette, stale.Value().path));
    }
    return Done{};
}

}  // namespace

Result<Joined> JoinTiles(const JoinRequest& request, SplitProgress& progress) {
    const Result<JoinPlan> planned = PlanJoin(request);
    if (!planned.Ok()) {
        return planned.Failure();
    }
    const JoinPlan& plan = planned.Value();
    Joined joined;
    std::set<Identity> read;
    PendingFile image;
    if (const Result<> made = image.Create(plan.image); !made.Ok()) {
        return made.Failure();
    }

    progress.Begin(plan.grid.Count());
    const Result<> copied = CopyTiles(plan, request, image, read, progress, joined);
    progress.End();
    if (!copied.Ok()) {
        return {copied.Failure(), joined};
    }
    PendingFile palette;
    const Result<std::optional<Target>> paletteTarget =
        PreparePalette(plan, request, palette, read, joined);
    if (!paletteTarget.Ok()) {
        return {paletteTarget.Failure(), joined};
    }
    if (const Result<> placed =
            PutInPlace(plan, image, palette, paletteTarget.Value(), read, joined);
        !placed.Ok()) {
        return {placed.Failure(), joined};
    }
    return joined;
}

}  // namespace qtesk::image
