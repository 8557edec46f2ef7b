#include "image/exchangesplit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "image/pngtile.h"

namespace qtesk::image {

std::string PngTileFileName(const std::string& stem, std::int64_t n) {
    return stem + TileNumberText(n) + ".png";
}

std::vector<std::string> FormatFileNames(const TileGrid& grid, const std::string& stem,
                                         TileFormat format, bool withPalette) {
    if (format == TileFormat::Raw) {
        return grid.FileNames(stem, withPalette);
    }
    std::vector<std::string> names;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        names.push_back(PngTileFileName(stem, n));
    }
    return names;
}

namespace {

using NextBand = std::function<Result<std::span<const std::uint8_t>>()>;

// Opens a name as the rules say, as the core's split does.
class Opener {
public:
    Opener(const LoadedImage& image, const SplitRules& given) : rules(given) {
        protectedFiles = ProtectedFilesOf(image);
        protectedFiles.run = rules.alsoProtected;
    }

    Result<> Open(OutputFile& file, const std::string& name) {
        switch (rules.writing) {
            case TileWriting::InPlace:
                break;
            case TileWriting::OwnFile:
                return file.OpenOwn(name, protectedFiles, existing);
            case TileWriting::NewOnly: {
                Result<> made = file.Create(name, name);
                if (!made.Ok() && made.Failure().reason == std::errc::file_exists) {
                    return Refused(Why::NameTaken, name);
                }
                return made;
            }
        }
        return file.Open(name, protectedFiles);
    }

private:
    const SplitRules& rules;
    ProtectedFiles protectedFiles;
    bool existing = false;  // the names of the last open were taken
};

// Encodes a band's tiles as PNG side by side, each thread every so many tiles, before they are
// written in their order: deflate, not the disk, is what a PNG split waits for.
class BandEncoder {
public:
    bool EncodeBand(std::span<const std::uint8_t> band, std::size_t width,
                    std::span<const std::uint8_t> palette) {
        const std::size_t count = width / TILE_SIZE;
        try {
            tiles.resize(count);
            encoded.assign(count, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const auto encode = [&](std::size_t from, std::size_t step) {
            for (std::size_t c = from; c < count; c += step) {
                tiles[c].clear();
                encoded[c] =
                    EncodePngTile(band.data() + c * TILE_SIZE, width, palette, tiles[c]) ? 1 : 0;
            }
        };
        const std::size_t threads =
            std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, count);
        {
            std::vector<std::jthread> helpers;
            try {
                for (std::size_t t = 1; t < threads; ++t) {
                    helpers.emplace_back(encode, t, threads);
                }
            } catch (const std::system_error&) {
                // Fewer threads to be had: this one takes the tiles of those never started.
                for (std::size_t t = helpers.size() + 1; t < threads; ++t) {
                    encode(t, threads);
                }
            }
            encode(0, threads);
        }
        return std::all_of(encoded.begin(), encoded.end(), [](char ok) { return ok != 0; });
    }

    std::span<const std::uint8_t> Tile(std::size_t column) const { return tiles[column]; }

private:
    std::vector<std::vector<std::uint8_t>> tiles;  // kept from band to band, capacity and all
    std::vector<char> encoded;
};

Result<Written> SplitBands(const LoadedImage& image, const NextBand& nextBand,
                           const std::string& basePath, SplitProgress& progress,
                           const SplitRules& rules, const FormatSplit& format) {
    const TileGrid grid(image);
    const std::string stem = TileStem(basePath);
    const bool png = format.format == TileFormat::Png;
    const std::span<const std::uint8_t> palette =
        image.hasPalette ? std::span(image.palette).first(PALETTE_BYTES)
                         : std::span<const std::uint8_t>();
    const bool withCopies = !png && image.hasPalette;
    Opener opener(image, rules);
    Written result;
    std::optional<Refusal> failure;
    std::array<std::uint8_t, TILE_BYTES> tile{};
    BandEncoder encoder;

    const auto write = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        OutputFile file;
        Result<> written = opener.Open(file, name);
        if (written.Ok()) {
            written = file.Write(bytes);
        }
        if (written.Ok()) {
            written = file.Close();
        }
        if (!written.Ok()) {
            file.Discard();
            failure = written.Failure();
            return false;
        }
        if (result.files++ == 0) {
            result.firstFile = name;
        }
        result.lastFile = name;
        if (rules.written) {
            rules.written(name);
        }
        return true;
    };

    progress.Begin(grid.Count());
    std::span<const std::uint8_t> band;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        progress.Step(n);
        const auto width = static_cast<std::size_t>(image.width);
        if (grid.Column(n) == 0) {
            Result<std::span<const std::uint8_t>> read = nextBand();
            if (!read.Ok()) {
                failure = read.Failure();
                break;
            }
            band = read.Value();
            if (png && !encoder.EncodeBand(band, width, palette)) {
                failure = Refused(Why::OutOfMemory, PngTileFileName(stem, n));
                break;
            }
        }
        const std::uint8_t* first =
            band.data() + static_cast<std::size_t>(grid.Column(n)) * TILE_SIZE;
        const std::string name = png ? PngTileFileName(stem, n) : TileFileName(stem, n);
        std::span<const std::uint8_t> bytes;
        if (png) {
            bytes = encoder.Tile(static_cast<std::size_t>(grid.Column(n)));
        } else {
            for (std::size_t r = 0; r < TILE_SIZE; ++r) {
                std::memcpy(tile.data() + r * TILE_SIZE, first + r * width, TILE_SIZE);
            }
            bytes = tile;
        }
        if (!write(name, bytes) || (withCopies && !write(TilePaletteFileName(stem, n), palette))) {
            break;
        }
        if (format.manifest != nullptr) {
            try {
                format.manifest->Add(name.substr(name.find_last_of('/') + 1), n, first, width);
            } catch (const std::bad_alloc&) {
                failure = Refused(Why::OutOfMemory, name);
                break;
            }
        }
        ++result.tiles;
    }
    progress.End();
    if (failure) {
        return {*failure, result};
    }
    return result;
}

}  // namespace

Result<Written> SplitIntoFormat(const LoadedImage& image, const std::string& basePath,
                                SplitProgress& progress, const SplitRules& rules,
                                const FormatSplit& format) {
    const std::size_t bandBytes = static_cast<std::size_t>(image.width) * TILE_SIZE;
    std::size_t next = 0;
    const NextBand inMemory = [&]() -> Result<std::span<const std::uint8_t>> {
        const std::span<const std::uint8_t> band(image.pixels.data() + next, bandBytes);
        next += bandBytes;
        return band;
    };
    return SplitBands(image, inMemory, basePath, progress, rules, format);
}

Result<Written> SplitIntoFormat(StreamedImage& image, const std::string& basePath,
                                SplitProgress& progress, const SplitRules& rules,
                                const FormatSplit& format) {
    BandReader reader(image);
    const NextBand fromFile = [&reader] { return reader.Next(); };
    Result<Written> result = SplitBands(image.image, fromFile, basePath, progress, rules, format);
    if (result.Ok()) {
        if (Result<> whole = reader.Finish(); !whole.Ok()) {
            return {whole.Failure(), result.Value()};
        }
    }
    return result;
}

Result<> ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                          const ProtectedFiles& protectedFiles) {
    const FileIdentity there = RegularFileAt(path);
    if (there.known && there == protectedFiles.image) {
        return Refused(Why::IsTheImage, path);
    }
    if (there.known && there == protectedFiles.palette) {
        return Refused(Why::IsThePalette, path);
    }
    struct stat old {};
    const bool hadOne = ::stat(path.c_str(), &old) == 0;
    if (hadOne && !S_ISREG(old.st_mode)) {
        return Refused(Why::CannotWrite, path,
                       S_ISDIR(old.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                            : NotARegularFile());
    }
    const std::string pending = path + ".tmp-" + std::to_string(::getpid());
    OutputFile file;
    Result<> written = file.Create(pending, path);
    if (written.Ok() && hadOne) {
        file.TakeModeAndOwner(old);
    }
    if (written.Ok()) {
        written = file.Write(bytes);
    }
    if (written.Ok()) {
        written = file.Close();
    }
    if (written.Ok() && ::rename(pending.c_str(), path.c_str()) != 0) {
        written = Refused(Why::CannotWrite, path, LastError());
    }
    if (!written.Ok()) {
        file.Discard();
    }
    return written;
}

}  // namespace qtesk::image
