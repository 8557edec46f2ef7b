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

#include "image/dimensions.h"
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
        return messages::ErrorWritingFile(path, std::make_error_code(std::errc::is_a_directory));
    }
    Target target{path, path, std::nullopt};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return target;  // a new file, or a link to nothing, which the file then replaces
        }
        return messages::ErrorWritingFile(path, LastError());
    }
    if (S_ISDIR(info.st_mode)) {
        return messages::ErrorWritingFile(path, std::make_error_code(std::errc::is_a_directory));
    }
    if (!S_ISREG(info.st_mode)) {
        return messages::ErrorWritingFile(path, messages::NotARegularFile());
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return messages::ErrorWritingFile(path, LastError());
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
            return messages::ErrorWritingFile(shown, LastError());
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
    const FileContent probe = ReadFileStart(path, 0);
    return probe.status == ReadStatus::Ok && read.count(Key(probe.identity)) != 0;
}

struct PaletteChoice {
    std::vector<std::uint8_t> bytes;
    std::optional<Message> warning;
    std::optional<Message> failure;
};

// The copies must all be there and all alike; one picked by number needs only itself.
PaletteChoice ChoosePalette(const std::string& stem, std::int64_t count,
                            std::optional<std::int64_t> picked, std::set<Identity>& read) {
    PaletteChoice choice;
    if (picked) {
        const std::string path = TilePaletteFileName(stem, *picked);
        FileContent copy = ReadFileStart(path, PALETTE_BYTES);
        if (copy.status != ReadStatus::Ok) {
            choice.failure = messages::ErrorOpeningFile(path, copy.error);
        } else if (copy.length != PALETTE_BYTES) {
            choice.failure = messages::cli::PaletteCopyWrongSize(path, copy.length);
        } else {
            read.insert(Key(copy.identity));
            choice.bytes.assign(copy.bytes.begin(), copy.bytes.end());
        }
        return choice;
    }
    std::int64_t present = 0;
    std::optional<std::string> odd;
    for (std::int64_t n = 0; n < count; ++n) {
        const std::string path = TilePaletteFileName(stem, n);
        FileContent copy = ReadFileStart(path, PALETTE_BYTES);
        if (copy.status != ReadStatus::Ok) {
            odd = odd.value_or(path);
            continue;
        }
        ++present;
        read.insert(Key(copy.identity));
        const bool alike = copy.length == PALETTE_BYTES &&
                           (choice.bytes.empty() ||
                            std::equal(copy.bytes.begin(), copy.bytes.end(), choice.bytes.begin()));
        if (!alike) {
            odd = odd.value_or(path);
        } else if (choice.bytes.empty()) {
            choice.bytes.assign(copy.bytes.begin(), copy.bytes.end());
        }
    }
    if (present == 0) {
        choice.bytes.clear();  // no palette copies: the tiles were grey
    } else if (odd) {
        choice.bytes.clear();
        choice.warning = messages::cli::PaletteCopiesDiffer(*odd);
    }
    return choice;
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
std::optional<Message> CopiesOlderThanTiles(const std::string& stem, std::int64_t count,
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
    return messages::cli::PaletteCopiesOlderThanTiles(TilePaletteFileName(stem, newest),
                                                      last > first);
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

}  // namespace

JoinResult JoinTiles(const JoinRequest& request, SplitProgress& progress) {
    JoinResult result;
    const Result<Dimensions> size = CheckJoinDimensions(request.width, request.height);
    if (!size.Ok()) {
        result.failure = size.Failure();
        return result;
    }
    const std::string stem = TileStem(request.basePath);
    const std::int64_t columns = request.width / TILE_SIZE;
    const std::int64_t count = columns * (request.height / TILE_SIZE);
    if (request.paletteFrom && (*request.paletteFrom < 0 || *request.paletteFrom >= count)) {
        result.failure = messages::cli::NoSuchTile(std::to_string(*request.paletteFrom), count);
        return result;
    }
    const std::vector<std::string> paletteNames = PaletteCandidates(request.imagePath);
    const std::string palettePath = paletteNames.empty() ? std::string() : paletteNames.front();
    // The image would be renamed to its own palette's name: it could not be opened as itself.
    if (palettePath == request.imagePath) {
        result.failure = messages::cli::PaletteOverImage(palettePath);
        return result;
    }
    const Result<Target> imageTarget = CheckTarget(request.imagePath);
    if (!imageTarget.Ok()) {
        result.failure = imageTarget.Failure();
        return result;
    }
    const auto rowBytes = static_cast<std::size_t>(request.width);
    std::set<Identity> read;

    PendingFile image;
    if (const Result<> made = image.Create(imageTarget.Value()); !made.Ok()) {
        result.failure = made.Failure();
        return result;
    }

    // Taken as the tiles come, so a missing tile is found before the memory of a band is.
    std::vector<ByteBuffer> band;
    std::vector<std::uint8_t> rows;
    progress.Begin(count);
    for (std::int64_t n = 0; n < count; ++n) {
        progress.Step(n);
        const std::string path = TileFileName(stem, n);
        // The length decides a wrong size, so a huge file in a tile's place is never read whole.
        FileContent tile = ReadFileStart(path, TILE_BYTES);
        if (tile.status != ReadStatus::Ok) {
            result.failure = tile.status == ReadStatus::CannotOpen
                                 ? messages::ErrorOpeningFile(path, tile.error)
                                 : messages::ErrorReadingFile(path, tile.error);
        } else if (tile.length != TILE_BYTES) {
            result.failure = messages::cli::TileWrongSize(path, tile.length);
        } else {
            try {
                band.push_back(std::move(tile.bytes));
                if (n % columns == columns - 1 && rows.empty()) {
                    rows.resize(
                        std::clamp<std::size_t>(ROWS_BUFFER_BYTES / rowBytes, 1, TILE_SIZE) *
                        rowBytes);
                }
            } catch (const std::bad_alloc&) {
                result.failure = messages::NotEnoughMemory(request.imagePath);
            }
        }
        if (!result.failure && n % columns == columns - 1) {
            if (const Result<> put = WriteBand(band, rows, rowBytes, image); !put.Ok()) {
                result.failure = put.Failure();
            }
            band.clear();
        }
        if (result.failure) {
            progress.End();
            return result;
        }
        read.insert(Key(tile.identity));
        ++result.tilesRead;
    }
    progress.End();
    band.shrink_to_fit();
    rows = {};

    PaletteChoice palette = ChoosePalette(stem, count, request.paletteFrom, read);
    if (palette.failure) {
        result.failure = palette.failure;
        return result;
    }
    if (palette.warning) {
        result.warnings.push_back(*palette.warning);
    }

    if (const Result<> closed = image.Close(); !closed.Ok()) {
        result.failure = closed.Failure();
        return result;
    }
    PendingFile paletteFile;
    std::optional<Result<Target>> paletteTarget;
    if (!palette.bytes.empty()) {
        if (palettePath.empty()) {
            result.warnings.push_back(messages::cli::NoPaletteName(request.imagePath));
            palette.bytes.clear();
        } else {
            paletteTarget = CheckTarget(palettePath);
            Result<> put =
                paletteTarget->Ok() ? Result<>(Done{}) : Result<>(paletteTarget->Failure());
            if (put.Ok() && SameFile(paletteTarget->Value(), imageTarget.Value())) {
                put = messages::cli::PaletteOverImage(palettePath);
            }
            if (put.Ok() && IsOneOf(palettePath, read)) {
                put = messages::cli::WouldOverwriteTile(palettePath);
            }
            if (put.Ok()) {
                put = paletteFile.Create(paletteTarget->Value());
            }
            if (put.Ok()) {
                put = paletteFile.Write(palette.bytes);
            }
            if (put.Ok()) {
                put = paletteFile.Close();
            }
            if (!put.Ok()) {
                result.failure = put.Failure();
                return result;
            }
            if (std::optional<Message> old =
                    CopiesOlderThanTiles(stem, count, request.paletteFrom)) {
                result.warnings.push_back(*old);
            }
        }
    }
    // Renaming over a tile would take its name away from it.
    if (IsOneOf(request.imagePath, read)) {
        result.failure = messages::cli::WouldOverwriteTile(request.imagePath);
        return result;
    }
    KeptImage kept(imageTarget.Value());
    if (const Result<> moved = image.RenameTo(imageTarget.Value()); !moved.Ok()) {
        result.failure = moved.Failure();
        return result;
    }
    if (!palette.bytes.empty()) {
        if (const Result<> moved = paletteFile.RenameTo(paletteTarget->Value()); !moved.Ok()) {
            kept.PutBack();
            result.failure = moved.Failure();
            return result;
        }
        result.palettePath = palettePath;
    } else {
        // An open of the image would take an old one for the image's own palette.
        for (const std::string& name : paletteNames) {
            if (MeasureFile(name).status != ReadStatus::CannotOpen) {
                result.warnings.push_back(messages::cli::StalePalette(name));
                break;
            }
        }
    }
    return result;
}

}  // namespace qtesk::image
