#include "image/tilejoiner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "image/loadedimage.h"
#include "image/rawfile.h"

namespace qtesk::image {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// A file beside the target that is removed again unless it was renamed into place.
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

    Result<> Create(const std::string& target) {
        for (int attempt = 0;; ++attempt) {
            path = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            Result<> made = file.Create(path, target);
            if (made.Ok()) {
                return made;
            }
            if (made.Failure().reason != std::errc::file_exists || attempt == 99) {
                path.clear();
                return made;
            }
        }
    }
    Result<> Write(std::span<const std::uint8_t> bytes) { return file.Write(bytes); }
    Result<> Close() { return file.Close(); }

    Result<> RenameTo(const std::string& target) {
        if (::rename(path.c_str(), target.c_str()) != 0) {
            return messages::ErrorWritingFile(target,
                                              std::error_code(errno, std::generic_category()));
        }
        path.clear();
        return Done{};
    }

private:
    OutputFile file;
    std::string path;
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

}  // namespace

JoinResult JoinTiles(const JoinRequest& request, SplitProgress& progress) {
    JoinResult result;
    const std::string stem = TileStem(request.basePath);
    const std::int64_t columns = request.width / TILE_SIZE;
    const std::int64_t count = columns * (request.height / TILE_SIZE);
    const auto rowBytes = static_cast<std::size_t>(request.width);
    std::set<Identity> read;

    std::vector<std::uint8_t> band;  // one row of tiles, as image rows
    try {
        band.resize(rowBytes * TILE_SIZE);
    } catch (const std::bad_alloc&) {
        result.failure = messages::NotEnoughMemory(request.imagePath);
        return result;
    }
    PendingFile image;
    if (const Result<> made = image.Create(request.imagePath); !made.Ok()) {
        result.failure = made.Failure();
        return result;
    }

    progress.Begin(count);
    for (std::int64_t n = 0; n < count; ++n) {
        progress.Step(n);
        const std::string path = TileFileName(stem, n);
        // The length decides a wrong size, so a huge file in a tile's place is never read whole.
        const FileContent tile = ReadFileStart(path, TILE_BYTES);
        if (tile.status != ReadStatus::Ok) {
            result.failure = tile.status == ReadStatus::CannotOpen
                                 ? messages::ErrorOpeningFile(path, tile.error)
                                 : messages::ErrorReadingFile(path, tile.error);
        } else if (tile.length != TILE_BYTES) {
            result.failure = messages::cli::TileWrongSize(path, tile.length);
        }
        if (result.failure) {
            progress.End();
            return result;
        }
        read.insert(Key(tile.identity));
        const auto x = static_cast<std::size_t>(n % columns) * TILE_SIZE;
        for (std::size_t r = 0; r < TILE_SIZE; ++r) {
            std::memcpy(band.data() + r * rowBytes + x, tile.bytes.data() + r * TILE_SIZE,
                        TILE_SIZE);
        }
        ++result.tilesRead;
        if (n % columns == columns - 1) {
            if (const Result<> put = image.Write(band); !put.Ok()) {
                result.failure = put.Failure();
                progress.End();
                return result;
            }
        }
    }
    progress.End();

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
    const std::vector<std::string> paletteNames = PaletteCandidates(request.imagePath);
    const std::string palettePath = paletteNames.empty() ? std::string() : paletteNames.front();
    PendingFile paletteFile;
    if (!palette.bytes.empty()) {
        if (palettePath.empty()) {
            result.warnings.push_back(messages::cli::NoPaletteName(request.imagePath));
            palette.bytes.clear();
        } else if (IsOneOf(palettePath, read)) {
            result.failure = messages::cli::WouldOverwriteTile(palettePath);
            return result;
        } else {
            Result<> put = paletteFile.Create(palettePath);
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
        }
    }
    // Renaming over a tile would take its name away from it.
    if (IsOneOf(request.imagePath, read)) {
        result.failure = messages::cli::WouldOverwriteTile(request.imagePath);
        return result;
    }
    if (const Result<> moved = image.RenameTo(request.imagePath); !moved.Ok()) {
        result.failure = moved.Failure();
        return result;
    }
    if (!palette.bytes.empty()) {
        if (const Result<> moved = paletteFile.RenameTo(palettePath); !moved.Ok()) {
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
