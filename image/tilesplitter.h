#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/fileplan.h"
#include "image/imageloader.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/result.h"
#include "image/tilegrid.h"

namespace qtesk::image {

// What a save dialog does to a typed name without an extension: append "." and the default one.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);

// Told the tile count once, then the position before each tile is written (the number of tiles
// already finished), then that the split is over, however it ended.
class SplitProgress {
public:
    virtual ~SplitProgress() = default;
    virtual void Begin(std::int64_t count) = 0;
    virtual void Step(std::int64_t position) = 0;
    virtual void End() = 0;
    // Asked before each tile, never within one: true ends the split there (Written::stopped).
    virtual bool StopAsked() { return false; }
};

// What a split wrote: after a failure too, since the files before it stay.
struct Written {
    std::int64_t tiles = 0;
    std::int64_t files = 0;
    std::string firstFile;
    std::string lastFile;
    // The files the plan removed before the first tile was written.
    std::vector<std::string> removed;
    // Ended before its last tile because the progress asked it to; the tiles written are whole.
    bool stopped = false;
};

// How a tile's name is written.
enum class TileWriting {
    // Whatever the name leads to is written over from its start (the desktop program).
    InPlace,
    // Each name gets its own regular file (OutputFile::OpenOwn); a file the split made and
    // could not fill is removed again.
    OwnFile,
    // Every tile a new file: a name that is taken, even by a file made while the split runs,
    // ends the split. A file it could not fill is removed again.
    NewOnly,
};

// Tiles written in a form of their own rather than raw: each band of 64 rows is handed over once,
// before its tiles, and then each tile of it is asked for in turn.
class TileEncoder {
public:
    virtual ~TileEncoder() = default;
    // The name of tile n's file.
    virtual std::string FileName(const std::string& stem, std::int64_t n) const = 0;
    // Whether copies of the palette go beside the tiles, for tiles that do not carry it.
    virtual bool PaletteCopies() const = 0;
    // Makes the band's tiles, the palette empty without one; false when the memory ran out.
    virtual bool EncodeBand(std::span<const std::uint8_t> band, std::size_t width,
                            std::span<const std::uint8_t> palette) = 0;
    // The bytes of the tile in the column of the band last encoded.
    virtual std::span<const std::uint8_t> Tile(std::size_t column) const = 0;
};

// Told of a tile once its files are written whole: its name, its number, its first pixel in the
// band and the band's row stride.
using TileWritten = std::function<Result<>(const std::string& name, std::int64_t n,
                                           const std::uint8_t* first, std::size_t stride)>;

struct SplitRules {
    TileWriting writing = TileWriting::InPlace;
    // The other images of the run and their palettes, which no tile may take.
    std::vector<RunInput> alsoProtected;
    // Told the name of each file once it is written whole.
    std::function<void(const std::string&)> written;
    // Makes the tiles' bytes and names when set; without one the tiles are raw.
    TileEncoder* encoder = nullptr;
    // A failure ends the split as a file that cannot be written does; running out of memory
    // there is refused naming the tile.
    TileWritten tileWritten;
    // What the caller writes or reads beside the tiles (a manifest), and the files it wants
    // removed (FileRole::Removed), judged with the tiles before the first is written: the
    // removals are made then.
    std::vector<PlannedWrite> alsoWritten;
    std::vector<PlannedRead> alsoRead;
};

// The split's files: the image and its palette read, every tile and palette copy written, and
// what the rules add. SplitIntoTiles checks it before its first write.
FilePlan SplitPlan(const LoadedImage& image, const std::string& basePath, const SplitRules& rules);

// Writes every 64 x 64 tile of the image in the grid's order, and a copy of the palette beside
// each while the image has one, once its plan (SplitPlan) has passed: a refused plan writes and
// removes nothing. A file that cannot be written ends the split there; files already written
// stay, and the failure's value says which. Unless the rules tell of each file written, or write
// in place, the next tiles are opened while a second thread writes the last ones: files opened
// ahead of a failure are closed unwritten, and those the split made removed.
Result<Written> SplitIntoTiles(const LoadedImage& image, const std::string& basePath,
                               SplitProgress& progress, const SplitRules& rules = {});

// The same split with the pixels read from the open file one band of 64 rows at a time into two
// buffers in turn, the next band read while the last one's tiles are written: the memory of two
// bands, whatever the image's size. An image that has changed length while it is read ends the
// split with a refusal naming it; the tiles written before are whole.
Result<Written> SplitIntoTiles(StreamedImage& image, const std::string& basePath,
                               SplitProgress& progress, const SplitRules& rules);

// Gives the rows of the next band of 64, top to bottom, valid until it is asked twice more: the
// split reads the next band while the last one's tiles are written.
using BandSource = std::function<Result<std::span<const std::uint8_t>>()>;

// The same split with the bands from the source, which reads them as it likes (a decoder of
// another format); a failure of the source ends the split with the tiles before it whole.
Result<Written> SplitIntoTiles(const LoadedImage& image, const BandSource& bands,
                               const std::string& basePath, SplitProgress& progress,
                               const SplitRules& rules);

// Reads a streamed image's bands in turn, top to bottom, into one buffer used again.
class BandReader {
public:
    explicit BandReader(StreamedImage& image);
    // The next band's rows, width bytes each; a failure names the image.
    Result<std::span<const std::uint8_t>> Next();
    // The next band into a buffer of the caller's, made a band long when it is empty.
    Result<> ReadInto(ByteBuffer& into);
    // Once every band is read: the image still has the length it had when opened.
    Result<> Finish();

private:
    StreamedImage& image;
    ByteBuffer band;
};

}  // namespace qtesk::image
