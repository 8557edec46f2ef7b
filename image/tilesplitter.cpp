#include "image/tilesplitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>

namespace qtesk::image {

std::string TileNumberText(std::int64_t n) {
    std::string digits = std::to_string(n);
    if (n >= 0 && n < 100) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return digits;
}

std::string TileStem(const std::string& basePath) {
    // A short name such as "a.b" must not cut into its folder: the tiles stay where chosen.
    const std::size_t folderEnd = basePath.find_last_of('/') + 1;  // npos + 1 == 0
    const std::size_t cut = basePath.size() <= 4 ? 0 : basePath.size() - 4;
    return basePath.substr(0, std::max(cut, folderEnd));
}

std::string TileFileName(const std::string& stem, std::int64_t n) {
    return stem + TileNumberText(n) + ".Raw";
}

std::string TilePaletteFileName(const std::string& stem, std::int64_t n) {
    return stem + TileNumberText(n) + ".Act";
}

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
    const std::size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
    if (path.find('.', nameStart) != std::string::npos || nameStart == path.size()) {
        return path;
    }
    return path + "." + std::string(extension);
}

std::int64_t TileCount(const LoadedImage& image) {
    return std::int64_t{image.width / TILE_SIZE} * (image.height / TILE_SIZE);
}

BandReader::BandReader(StreamedImage& streamed) : image(streamed) {}

Result<std::span<const std::uint8_t>> BandReader::Next() {
    if (Result<> read = ReadInto(band); !read.Ok()) {
        return read.Failure();
    }
    return std::span<const std::uint8_t>(band);
}

Result<> BandReader::ReadInto(ByteBuffer& into) {
    if (into.empty()) {
        try {
            into = ByteBuffer(static_cast<std::size_t>(image.image.width) * TILE_SIZE);
        } catch (const std::bad_alloc&) {
            return messages::NotEnoughMemory(image.path);
        }
    }
    if (const std::error_code error = image.pixels.ReadNext(std::span(into.data(), into.size()))) {
        return messages::ErrorReadingFile(image.path, error);
    }
    return Done{};
}

Result<> BandReader::Finish() {
    if (const std::error_code error = image.pixels.CheckLength()) {
        return messages::ErrorReadingFile(image.path, error);
    }
    return Done{};
}

namespace {

// Gives the rows of the next band of 64, top to bottom.
using NextBand = std::function<Result<std::span<const std::uint8_t>>()>;

void CopyTile(std::span<const std::uint8_t> band, std::int32_t width, std::int64_t column,
              std::span<std::uint8_t, TILE_BYTES> tile) {
    const auto rowBytes = static_cast<std::size_t>(width);
    const std::uint8_t* from = band.data() + static_cast<std::size_t>(column) * TILE_SIZE;
    for (std::size_t r = 0; r < TILE_SIZE; ++r, from += rowBytes) {
        std::memcpy(tile.data() + r * TILE_SIZE, from, TILE_SIZE);
    }
}

SplitResult SplitBands(const LoadedImage& image, const NextBand& nextBand,
                       const std::string& basePath, SplitProgress& progress,
                       const SplitRules& rules) {
    std::array<std::uint8_t, TILE_BYTES> tile{};
    const std::int64_t count = TileCount(image);
    const std::int64_t columns = image.width / TILE_SIZE;
    const std::string stem = TileStem(basePath);
    const bool withPalette = image.hasPalette == 1;
    const std::span<const std::uint8_t> palette =
        withPalette ? std::span(image.palette).first(PALETTE_BYTES)
                    : std::span<const std::uint8_t>();

    SplitResult result;
    ProtectedFiles protectedFiles = ProtectedFilesOf(image);
    protectedFiles.run = rules.alsoProtected;
    bool existing = false;  // the names of the last open were taken
    auto open = [&](OutputFile& file, const std::string& name) -> Result<> {
        switch (rules.writing) {
            case TileWriting::InPlace:
                break;
            case TileWriting::OwnFile:
                return file.OpenOwn(name, protectedFiles, existing);
            case TileWriting::NewOnly: {
                Result<> made = file.Create(name, name);
                if (!made.Ok() && made.Failure().reason == std::errc::file_exists) {
                    return messages::cli::WouldClobber(name);
                }
                return made;
            }
        }
        return file.Open(name, protectedFiles);
    };
    auto write = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        OutputFile file;
        Result<> written = open(file, name);
        if (written.Ok()) {
            written = file.Write(bytes);
        }
        if (written.Ok()) {
            written = file.Close();
        }
        if (!written.Ok()) {
            file.Discard();
            result.failure = written.Failure();
            return false;
        }
        if (result.filesWritten++ == 0) {
            result.firstFile = name;
        }
        result.lastFile = name;
        if (rules.written) {
            rules.written(name);
        }
        return true;
    };

    progress.Begin(count);
    std::span<const std::uint8_t> band;
    for (std::int64_t n = 0; n < count; ++n) {
        progress.Step(n);
        if (n % columns == 0) {
            Result<std::span<const std::uint8_t>> read = nextBand();
            if (!read.Ok()) {
                result.failure = read.Failure();
                break;
            }
            band = read.Value();
        }
        CopyTile(band, image.width, n % columns, tile);
        if (!write(TileFileName(stem, n), tile) ||
            (withPalette && !write(TilePaletteFileName(stem, n), palette))) {
            break;
        }
        ++result.tilesWritten;
    }
    progress.End();
    return result;
}

}  // namespace

SplitResult SplitIntoTiles(const LoadedImage& image, const std::string& basePath,
                           SplitProgress& progress) {
    return SplitIntoTiles(image, basePath, progress, SplitRules{});
}

SplitResult SplitIntoTiles(const LoadedImage& image, const std::string& basePath,
                           SplitProgress& progress, const SplitRules& rules) {
    const std::size_t bandBytes = static_cast<std::size_t>(image.width) * TILE_SIZE;
    std::size_t next = 0;
    const NextBand inMemory = [&]() -> Result<std::span<const std::uint8_t>> {
        const std::span<const std::uint8_t> band(image.pixels.data() + next, bandBytes);
        next += bandBytes;
        return band;
    };
    return SplitBands(image, inMemory, basePath, progress, rules);
}

SplitResult SplitIntoTiles(StreamedImage& image, const std::string& basePath,
                           SplitProgress& progress, const SplitRules& rules) {
    BandReader reader(image);
    const NextBand fromFile = [&reader] { return reader.Next(); };
    SplitResult result = SplitBands(image.image, fromFile, basePath, progress, rules);
    if (!result.failure && result.tilesWritten == TileCount(image.image)) {
        if (Result<> whole = reader.Finish(); !whole.Ok()) {
            result.failure = whole.Failure();
        }
    }
    return result;
}

}  // namespace qtesk::image
