#include "image/tilesplitter.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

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

// Gives the rows of the next band of 64, top to bottom, which stay until the band after next is
// asked for.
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

// One tile's files, opened by the split and filled in turn by a TileFiller.
struct TileFiles {
    std::int64_t n = 0;
    std::size_t column = 0;
    // The band the tile lies in, and its bytes when an encoder made them.
    std::span<const std::uint8_t> band;
    std::span<const std::uint8_t> bytes;
    std::string tileName;
    OutputFile tile;
    bool withPalette = false;
    std::string paletteName;
    OutputFile palette;
    // The palette copy could not be opened: the split ends once the tile is written.
    std::optional<Refusal> paletteRefused;
};

// Fills the files the split has opened, in the order they were opened, on a thread of its own
// when it has one. Creating a name takes its folder's lock, so the opens stay on one thread, and
// that thread is kept busy with nothing else: the copies, writes and closes, a fifth of the work,
// run beside them. Without a thread each tile is filled as soon as it is handed over.
class TileFiller {
public:
    // Fills one tile's files; false ends the split.
    using Fill = std::function<bool(TileFiles&)>;

    TileFiller(Fill fillOne, bool threaded) : fill(std::move(fillOne)) {
        if (!threaded) {
            return;
        }
        try {
            slots = std::vector<TileFiles>(SLOTS);
            worker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            slots.clear();  // no thread to be had: fill each tile here
        } catch (const std::bad_alloc&) {
            slots.clear();
        }
    }
    TileFiller(const TileFiller&) = delete;
    TileFiller& operator=(const TileFiller&) = delete;

    // The tiles handed over are filled before this returns, so that no file is left open or
    // half written when the split ends early.
    ~TileFiller() {
        if (!worker.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        ready.notify_one();
        worker.join();
    }

    // The tiles handed over so far.
    std::size_t Handed() const { return handed; }

    // The slot for the next tile, once one is free; none once a fill has ended the split.
    TileFiles* Next() {
        if (!worker.joinable()) {
            return failed ? nullptr : &own;
        }
        if (!Filled(handed + 1 - std::min(handed + 1, SLOTS))) {
            return nullptr;
        }
        return &slots[handed % SLOTS];
    }

    // The slot Next gave is ready to be filled.
    void Hand() {
        if (!worker.joinable()) {
            ++handed;
            failed = !fill(own);
            return;
        }
        bool wake = false;
        {
            const std::lock_guard lock(mutex);
            ++handed;
            wake = idle && handed - filled >= BATCH;
        }
        if (wake) {
            ready.notify_one();
        }
    }

    // Waits until the first count tiles handed over are filled, before the bytes they are made
    // of are replaced; false once a fill has ended the split. What a fill threw is thrown here.
    bool Filled(std::size_t count) {
        if (!worker.joinable()) {
            return !failed;
        }
        std::unique_lock lock(mutex);
        if (filled < count && !failed) {
            awaited = count;
            if (idle) {
                ready.notify_one();
            }
            freed.wait(lock, [&] { return filled >= count || failed; });
            awaited = 0;
        }
        if (thrown) {
            std::rethrow_exception(std::exchange(thrown, nullptr));
        }
        return !failed;
    }

    // Every tile handed over is filled, or let go after a failure.
    bool Drain() {
        if (!worker.joinable()) {
            return !failed;
        }
        if (!Filled(handed)) {
            std::unique_lock lock(mutex);
            awaited = handed;
            if (idle) {
                ready.notify_one();
            }
            freed.wait(lock, [&] { return filled == handed; });
            awaited = 0;
            return false;
        }
        return true;
    }

private:
    // Enough tiles in flight that the opening thread rarely waits for a write, and the filling
    // thread woken for many at once: waking a thread costs about as much as writing a tile.
    static constexpr std::size_t SLOTS = 256;
    static constexpr std::size_t BATCH = 64;

    // Closes the tile's files unwritten, removing those the split made.
    static void Abandon(TileFiles& files) {
        files.tile.Discard();
        if (files.withPalette && !files.paletteRefused) {
            files.palette.Discard();
        }
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            idle = true;
            ready.wait(lock, [&] {
                return stopping || handed - filled >= BATCH ||
                       (filled < awaited && filled < handed);
            });
            idle = false;
            if (handed == filled) {
                return;  // stopping, with nothing left
            }
            // Once awake, everything handed over, also while filling.
            while (filled < handed) {
                TileFiles& files = slots[filled % SLOTS];
                const bool ended = failed;
                lock.unlock();
                bool ok = false;
                std::exception_ptr error;
                if (ended) {
                    // After a failure nothing more is written: files opened ahead are let go.
                    Abandon(files);
                } else {
                    try {
                        ok = fill(files);
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                lock.lock();
                ++filled;
                if (!ended && !ok) {
                    failed = true;
                    thrown = error;
                }
                if (awaited != 0 && (filled >= awaited || failed)) {
                    freed.notify_one();
                }
            }
        }
    }

    Fill fill;
    TileFiles own;  // the one slot without a thread
    std::vector<TileFiles> slots;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable ready;  // for the filling thread: tiles to fill, or the end
    std::condition_variable freed;  // for the opening thread: the tiles it waits for are filled
    std::size_t handed = 0;
    std::size_t filled = 0;
    std::size_t awaited = 0;  // what the opening thread waits for, when it does
    bool idle = false;
    bool stopping = false;
    bool failed = false;
    std::exception_ptr thrown;
};

Result<Written> SplitBands(const LoadedImage& image, const NextBand& nextBand,
                           const std::string& basePath, SplitProgress& progress,
                           const SplitRules& rules) {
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
    ProtectedFiles protectedFiles = ProtectedFilesOf(image);
    protectedFiles.run = rules.alsoProtected;
    bool existing = false;  // the names of the last open were taken
    auto open = [&](OutputFile& file, const std::string& name) -> Result<> {
        Result<> opened = Done{};
        switch (rules.writing) {
            case TileWriting::InPlace:
                opened = file.Open(name, protectedFiles);
                break;
            case TileWriting::OwnFile:
                opened = file.OpenOwn(name, protectedFiles, existing);
                break;
            case TileWriting::NewOnly:
                opened = file.Create(name, name);
                if (!opened.Ok() && opened.Failure().reason == std::errc::file_exists) {
                    opened = Refused(Why::NameTaken, name);
                }
                break;
        }
        if (!opened.Ok()) {
            file.Discard();
        }
        return opened;
    };

    // Only the filling side touches these until the filler has drained.
    std::optional<Refusal> fillFailure;
    std::array<std::uint8_t, TILE_BYTES> tile{};
    auto finish = [&](OutputFile& file, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
        Result<> written = file.Write(bytes);
        if (written.Ok()) {
            written = file.Close();
        }
        if (!written.Ok()) {
            file.Discard();
            fillFailure = written.Failure();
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
    auto fill = [&](TileFiles& files) {
        std::span<const std::uint8_t> bytes = files.bytes;
        if (encoder == nullptr) {
            CopyTile(files.band, image.width, static_cast<std::int64_t>(files.column), tile);
            bytes = tile;
        }
        if (!finish(files.tile, files.tileName, bytes)) {
            if (files.withPalette && !files.paletteRefused) {
                files.palette.Discard();
            }
            return false;
        }
        if (files.paletteRefused) {
            fillFailure = std::move(files.paletteRefused);
            return false;
        }
        if (files.withPalette && !finish(files.palette, files.paletteName, palette)) {
            return false;
        }
        if (rules.tileWritten) {
            Result<> told = Done{};
            try {
                told = rules.tileWritten(files.tileName, files.n,
                                         files.band.data() + files.column * TILE_SIZE, width);
            } catch (const std::bad_alloc&) {
                told = Refused(Why::OutOfMemory, files.tileName);
            }
            if (!told.Ok()) {
                fillFailure = told.Failure();
                return false;
            }
        }
        ++result.tiles;
        return true;
    };
    // Files are opened ahead only where a failure can take back those the split made, and
    // never for a caller told of each file, which may act on it before the next is opened.
    const bool takesBack = rules.writing != TileWriting::InPlace;
    const bool told = rules.written || rules.tileWritten;
    TileFiller filler(fill, takesBack && !told && grid.Count() > 1);

    std::optional<Refusal> failure;
    progress.Begin(grid.Count());
    std::span<const std::uint8_t> band;
    std::size_t bandStart = 0;  // the tiles handed over before the last band's
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        if (progress.StopAsked()) {
            result.stopped = true;
            break;
        }
        progress.Step(n);
        if (grid.Column(n) == 0) {
            // The next band takes the place of the one before the last, the encoder's tiles
            // the place of the last band's.
            if (!filler.Filled(encoder != nullptr ? filler.Handed() : bandStart)) {
                break;
            }
            bandStart = filler.Handed();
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
        TileFiles* const files = filler.Next();
        if (files == nullptr) {
            break;
        }
        files->n = n;
        files->column = static_cast<std::size_t>(grid.Column(n));
        files->band = band;
        files->bytes =
            encoder != nullptr ? encoder->Tile(files->column) : std::span<const std::uint8_t>();
        files->tileName = TileName(encoder, stem, n);
        files->withPalette = withPalette;
        files->paletteRefused.reset();
        if (withPalette) {
            files->paletteName = TilePaletteFileName(stem, n);
        }
        if (Result<> opened = open(files->tile, files->tileName); !opened.Ok()) {
            failure = opened.Failure();
            break;
        }
        if (withPalette) {
            if (Result<> opened = open(files->palette, files->paletteName); !opened.Ok()) {
                files->paletteRefused = opened.Failure();
                filler.Hand();
                break;
            }
        }
        filler.Hand();
    }
    filler.Drain();
    progress.End();
    // The filler's failure comes first: its tile was opened before the one that failed here.
    if (fillFailure) {
        failure = fillFailure;
    }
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
    // Two bands in turn: the next is read while the last one's tiles are still being written.
    std::array<ByteBuffer, 2> bands;
    std::size_t next = 0;
    const NextBand fromFile = [&]() -> Result<std::span<const std::uint8_t>> {
        ByteBuffer& band = bands[next++ % bands.size()];
        if (Result<> read = reader.ReadInto(band); !read.Ok()) {
            return read.Failure();
        }
        return std::span<const std::uint8_t>(band);
    };
    Result<Written> result = SplitBands(image.image, fromFile, basePath, progress, rules);
    if (result.Ok() && !result.Value().stopped) {
        if (Result<> whole = reader.Finish(); !whole.Ok()) {
            return {whole.Failure(), result.Value()};
        }
    }
    return result;
}

}  // namespace qtesk::image
