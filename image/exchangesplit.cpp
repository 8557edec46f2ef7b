/*
 * Splits an image into tile files of a chosen format, and writes single files so that they appear
 * whole or not at all. Both SplitIntoFormat overloads make a BandEncoder, have InFormat add it and
 * the manifest to a copy of the caller's rules, and pass the result to SplitIntoTiles. For PNG,
 * EncodeBand fills one buffer per tile column, and Tile hands those out until the next band
 * overwrites them. ReplaceFileWhole stands apart from the split.
 */
#include "image/exchangesplit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // withPalette matters for raw tiles only: PNG tiles carry their palette, so no palette copies
    // are named. Both this list and BandEncoder build PNG names with PngTileFileName, which keeps
    // the listed names equal to the written ones.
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

// Encodes a band's tiles as PNG side by side, each thread every so many tiles, before they are
// written in their order: deflate, not the disk, is what a PNG split waits for.
class BandEncoder : public TileEncoder {
public:
    std::string FileName(const std::string& stem, std::int64_t n) const override {
        return PngTileFileName(stem, n);
    }

    // The tiles carry the palette themselves.
    bool PaletteCopies() const override { return false; }

    bool EncodeBand(std::span<const std::uint8_t> band, std::size_t width,
                    std::span<const std::uint8_t> palette) override {
        const std::size_t count = width / TILE_SIZE;
        try {
            tiles.resize(count);
            encoded.assign(count, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Takes every step-th column: with 10 tiles and 4 threads, thread 1 encodes columns 1, 5
        // and 9. No two threads share a column, so the buffers need no lock.
        const auto encode = [&](std::size_t from, std::size_t step) {
            for (std::size_t c = from; c < count; c += step) {
                tiles[c].clear();
                encoded[c] =
                    EncodePngTile(band.data() + c * TILE_SIZE, width, palette, tiles[c]) ? 1 : 0;
            }
        };
        // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of
        // 1; more threads than tiles would leave some idle.
        const std::size_t threads =
            std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, count);
        {
            // The jthreads join when this block ends, also on an exception, so the results are
            // read below only after the last helper has finished.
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

    std::span<const std::uint8_t> Tile(std::size_t column) const override { return tiles[column]; }

private:
    std::vector<std::vector<std::uint8_t>> tiles;  // kept from band to band, capacity and all
    // One char per column rather than vector<bool>, whose packed bits would make threads writing
    // neighbouring columns race.
    std::vector<char> encoded;
};

// The rules with the format's encoder and the manifest's record of each tile.
SplitRules InFormat(const SplitRules& rules, const FormatSplit& format, BandEncoder& encoder) {
    SplitRules inFormat = rules;
    if (format.format == TileFormat::Png) {
        inFormat.encoder = &encoder;
    }
    if (format.manifest != nullptr) {
        // Takes the place of any tileWritten in the given rules. The manifest gets the bare name:
        // "out/a1.png" becomes "a1.png", and a name without a slash stays whole, as npos + 1 is 0.
        inFormat.tileWritten = [manifest = format.manifest](const std::string& name, std::int64_t n,
                                                            const std::uint8_t* first,
                                                            std::size_t stride) -> Result<> {
            manifest->Add(name.substr(name.find_last_of('/') + 1), n, first, stride);
            return Done{};
        };
    }
    return inFormat;
}

}  // namespace

Result<Written> SplitIntoFormat(const LoadedImage& image, const std::string& basePath,
                                SplitProgress& progress, const SplitRules& rules,
                                const FormatSplit& format) {
    // The rules hold a pointer to this encoder, so it must live until SplitIntoTiles returns.
    BandEncoder encoder;
    return SplitIntoTiles(image, basePath, progress, InFormat(rules, format, encoder));
}

Result<Written> SplitIntoFormat(StreamedImage& image, const std::string& basePath,
                                SplitProgress& progress, const SplitRules& rules,
                                const FormatSplit& format) {
    BandEncoder encoder;
    return SplitIntoTiles(image, basePath, progress, InFormat(rules, format, encoder));
}

Result<> ReplaceFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                          const ProtectedFiles& protectedFiles) {
    const FileIdentity there = RegularFileAt(path);
    // Without the known test, a name with no file would compare equal to a protected identity that
    // was never set.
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
    // Beside the target, because rename cannot cross file systems; the process id keeps two
    // processes from sharing one pending file.
    const std::string pending = path + ".tmp-" + std::to_string(::getpid());
    OutputFile file;
    Result<> written = file.Create(pending, path);
    // From here a step runs only if those before it succeeded, so the first failure is the one
    // returned and the old file stays until the rename.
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
