#include "image/tilesplitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>

namespace qtesk::image {

std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
    const std::size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
    if (path.find('.', nameStart) != std::string::npos || nameStart == path.size()) {
        return path;
    }
    return path + "." + std::string(extension);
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
            return Refused(Why::OutOfMemory, image.path);
        }
    }
    return image.pixels.ReadNext(std::span(into.data(), into.size()));
}

Result<> BandReader::Finish() {
    return image.pixels.CheckLength();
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

std::string TileName(const TileEncoder* encoder, const std::string& stem, std::int64_t n) {
    return encoder != nullptr ? encoder->FileName(stem, n) : TileFileName(stem, n);
}

bool WithPaletteCopies(const LoadedImage& image, const SplitRules& rules) {
    return image.hasPalette && (rules.encoder == nullptr || rules.encoder->PaletteCopies());
}

}  // namespace

FilePlan SplitPlan(const LoadedImage& image, const std::string& basePath, const SplitRules& rules) {
    FilePlan plan;
    plan.newOnly = rules.writing == TileWriting::NewOnly;
    plan.ReadImage(image);
    for (const RunInput& input : rules.alsoProtected) {
        if (input.palette.empty()) {
            plan.Read(input.image, FileRole::RunImage, input.identity);
        } else {
            plan.Read(input.palette, FileRole::RunPalette, input.identity, input.image);
        }
    }
    plan.reads.insert(plan.reads.end(), rules.alsoRead.begin(), rules.alsoRead.end());
    const Writing writing = rules.writing == TileWriting::InPlace ? Writing::Through : Writing::Own;
    const TileGrid grid(image);
    const std::string stem = TileStem(basePath);
    const bool withPalette = WithPaletteCopies(image, rules);
    plan.writes.reserve(static_cast<std::size_t>(grid.Count() * (withPalette ? 2 : 1)) +
                        rules.alsoWritten.size());
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        plan.Write(TileName(rules.encoder, stem, n), FileRole::Tile, writing);
        if (withPalette) {
            plan.Write(TilePaletteFileName(stem, n), FileRole::PaletteCopy, writing);
        }
    }
    plan.writes.insert(plan.writes.end(), rules.alsoWritten.begin(), rules.alsoWritten.end());
    return plan;
}

namespace {

Result<Written> SplitBands(const LoadedImage& image, const NextBand& nextBand,
                           const std::string& basePath, SplitProgress& progress,
                           const SplitRules& rules) {
    std::array<std::uint8_t, TILE_BYTES> tile{};
    const TileGrid grid(image);
    const std::string stem = TileStem(basePath);
    TileEncoder* const encoder = rules.encoder;
    const bool withPalette = WithPaletteCopies(image, rules);
    const std::span<const std::uint8_t> palette =
        image.hasPalette ? std::span(image.palette).first(PALETTE_BYTES)
                         : std::span<const std::uint8_t>();
    const auto width = static_cast<std::size_t>(image.width);

    Written result;
    try {
        if (Result<> planned = CheckPlan(SplitPlan(image, basePath, rules)); !planned.Ok()) {
            return planned.Failure();
        }
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, basePath);
    }
    for (const PlannedWrite& gone : rules.alsoWritten) {
        if (gone.role != FileRole::Removed) {
            continue;
        }
        if (Result<> removed = RemoveFile(gone.path); !removed.Ok()) {
            return removed.Failure();
        }
        result.removed.push_back(gone.path);
    }
    std::optional<Refusal> failure;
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
                    return Refused(Why::NameTaken, name);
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
        if (progress.StopAsked()) {
            result.stopped = true;
            break;
        }
        progress.Step(n);
        if (grid.Column(n) == 0) {
            Result<std::span<const std::uint8_t>> read = nextBand();
            if (!read.Ok()) {
                failure = read.Failure();
                break;
            }
            band = read.Value();
            if (encoder != nullptr && !encoder->EncodeBand(band, width, palette)) {
                failure = Refused(Why::OutOfMemory, encoder->FileName(stem, n));
                break;
            }
        }
        const auto column = static_cast<std::size_t>(grid.Column(n));
        const std::string name = TileName(encoder, stem, n);
        std::span<const std::uint8_t> bytes = tile;
        if (encoder != nullptr) {
            bytes = encoder->Tile(column);
        } else {
            CopyTile(band, image.width, grid.Column(n), tile);
        }
        if (!write(name, bytes) || (withPalette && !write(TilePaletteFileName(stem, n), palette))) {
            break;
        }
        if (rules.tileWritten) {
            Result<> told = Done{};
            try {
                told = rules.tileWritten(name, n, band.data() + column * TILE_SIZE, width);
            } catch (const std::bad_alloc&) {
                told = Refused(Why::OutOfMemory, name);
            }
            if (!told.Ok()) {
                failure = told.Failure();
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

Result<Written> SplitIntoTiles(const LoadedImage& image, const std::string& basePath,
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

Result<Written> SplitIntoTiles(const LoadedImage& image, const BandSource& bands,
                               const std::string& basePath, SplitProgress& progress,
                               const SplitRules& rules) {
    return SplitBands(image, bands, basePath, progress, rules);
}

Result<Written> SplitIntoTiles(StreamedImage& image, const std::string& basePath,
                               SplitProgress& progress, const SplitRules& rules) {
    BandReader reader(image);
    const NextBand fromFile = [&reader] { return reader.Next(); };
    Result<Written> result = SplitBands(image.image, fromFile, basePath, progress, rules);
    if (result.Ok() && !result.Value().stopped) {
        if (Result<> whole = reader.Finish(); !whole.Ok()) {
            return {whole.Failure(), result.Value()};
        }
    }
    return result;
}

}  // namespace qtesk::image
