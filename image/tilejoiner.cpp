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

// One file under both names: the same path, or one inode with a single name, whatever the names
// (a case-blind file system).
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    const FileStatus first = StatusOf(a);
    const FileStatus second = StatusOf(b);
    return first.regular && second.regular && first.identity == second.identity && first.links == 1;
}

Identity Key(const FileIdentity& identity) {
    return {identity.device, identity.inode};
}

// Whether the path names one of the files the join read; a name that does not exist names none.
bool IsOneOf(const std::string& path, const std::set<Identity>& read) {
    const Result<FileContent> probe = ReadFileStart(path, 0);
    return probe.Ok() && read.count(Key(probe.Value().identity)) != 0;
}

// The copies must all be there and all alike; one picked by number needs only itself. No bytes
// when there is no palette to write.
Result<std::vector<std::uint8_t>> ChoosePalette(const std::string& stem, const TileGrid& grid,
                                                std::optional<std::int64_t> picked,
                                                std::set<Identity>& read, Joined& joined) {
    std::vector<std::uint8_t> bytes;
    if (picked) {
        const Result<FileContent> copy = ReadExactLength(
            TilePaletteFileName(stem, *picked), PALETTE_BYTES, Why::PaletteCopyWrongLength);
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

// The raw image: its rows as they are, and its palette in a file of its own.
class RawRows final : public ImageEncoder {
public:
    Result<> Begin(Replacement& into, std::int32_t /*width*/, std::int32_t /*height*/,
                   std::span<const std::uint8_t> /*palette*/) override {
        file = &into;
        return Done{};
    }
    Result<> Write(std::span<const std::uint8_t> rows) override { return file->Write(rows); }
    Result<> Finish() override { return Done{}; }

private:
    Replacement* file = nullptr;
};

// Copies a row of tiles into the image's rows and writes them, a few rows at a time so that the
// buffer stays small beside the tiles.
Result<> WriteBand(const std::vector<ByteBuffer>& tiles, std::vector<std::uint8_t>& rows,
                   std::size_t rowBytes, ImageEncoder& image) {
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
    std::string imagePath;    // what the image's name leads to, where the palette goes beside
    std::string palettePath;  // where the palette goes; empty for no room
    // The palette given is the file at the palette's name: it stays as it is.
    bool paletteKept = false;
};

// The tiles and palette copies a join reads, the files given beside them, and the image and
// palette it writes.
FilePlan JoinFiles(const JoinRequest& request, const TileGrid& grid, const std::string& stem,
                   const std::string& palettePath) {
    FilePlan plan;
    for (std::int64_t n = 0; n < grid.Count(); ++n) {
        plan.Read(request.tiles != nullptr ? request.tiles->Path(n) : TileFileName(stem, n),
                  FileRole::Tile);
        if (request.tiles == nullptr && !request.palette &&
            (!request.paletteFrom || *request.paletteFrom == n)) {
            plan.Read(TilePaletteFileName(stem, n), FileRole::PaletteCopy);
        }
    }
    plan.reads.insert(plan.reads.end(), request.alsoRead.begin(), request.alsoRead.end());
    plan.Write(request.imagePath, FileRole::Image, Writing::Replaced);
    if (!palettePath.empty()) {
        plan.Write(palettePath, FileRole::Palette, Writing::Replaced);
    }
    return plan;
}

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
    // Through a link the image is written where the link leads, and so is its palette: the
    // palette left beside the link would be another image's.
    const FileStatus image = StatusOf(request.imagePath);
    std::string imagePath = request.imagePath;
    if (image.isLink && image.regular) {
        imagePath = RealPath(request.imagePath).value_or(request.imagePath);
    }
    const std::vector<std::string> paletteNames = PaletteCandidates(imagePath);
    // An image that carries its palette has no file beside it.
    std::string palettePath =
        paletteNames.empty() || request.encoder != nullptr ? std::string() : paletteNames.front();
    // The image would be renamed to its own palette's name: it could not be opened as itself.
    if (palettePath == imagePath) {
        return Refused(Why::PaletteOverImage, palettePath);
    }
    JoinPlan plan{grid, TileStem(request.basePath), imagePath, palettePath, false};
    if (!palettePath.empty() && request.palette) {
        const FileIdentity there = RegularFileAt(palettePath);
        for (const PlannedRead& given : request.alsoRead) {
            if (given.role == FileRole::Given && there.known &&
                (given.identity.known ? given.identity : RegularFileAt(given.path)) == there) {
                plan.paletteKept = true;
            }
        }
    }
    if (!palettePath.empty() && !plan.paletteKept && SameFile(palettePath, request.imagePath)) {
        return Refused(Why::PaletteOverImage, palettePath);
    }
    try {
        if (Result<> checked =
                CheckPlan(JoinFiles(request, grid, plan.stem, plan.paletteKept ? "" : palettePath));
            !checked.Ok()) {
            return checked.Failure();
        }
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, request.imagePath);
    }
    return plan;
}

// Tile n, from the request's source or else the split's raw file, noted as read.
Result<ByteBuffer> ReadTile(const JoinPlan& plan, const JoinRequest& request, std::int64_t n,
                            std::set<Identity>& read, Joined& joined) {
    if (request.tiles == nullptr) {
        Result<FileContent> tile =
            ReadExactLength(TileFileName(plan.stem, n), TILE_BYTES, Why::TileWrongLength);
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
        return Refused(Why::OutOfMemory, request.imagePath);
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
Result<> CopyTiles(const JoinPlan& plan, const JoinRequest& request, Replacement& image,
                   ImageEncoder& encoder, std::set<Identity>& read, SplitProgress& progress,
                   Joined& joined) {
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
        if (request.told) {
            if (Result<> heard = request.told(
                    n, std::span<const std::uint8_t, TILE_BYTES>(tile.Value().data(), TILE_BYTES));
                !heard.Ok()) {
                return heard;
            }
        }
        try {
            band.push_back(std::move(tile).Value());
            if (grid.EndsRow(n) && rows.empty()) {
                rows.resize(std::clamp<std::size_t>(ROWS_BUFFER_BYTES / rowBytes, 1, TILE_SIZE) *
                            rowBytes);
            }
        } catch (const std::bad_alloc&) {
            return Refused(Why::OutOfMemory, request.imagePath);
        }
        if (grid.EndsRow(n)) {
            if (Result<> put = WriteBand(band, rows, rowBytes, encoder); !put.Ok()) {
                return put;
            }
            band.clear();
        }
        ++joined.tilesRead;
    }
    if (request.tiles != nullptr) {
        request.tiles->Finish(joined);
    }
    if (Result<> encoded = encoder.Finish(); !encoded.Ok()) {
        return encoded;
    }
    return image.Finish();
}

// The image's palette: the one given, or the copies' when they give one; no bytes for none.
Result<std::vector<std::uint8_t>> ImagePalette(const JoinPlan& plan, const JoinRequest& request,
                                               std::set<Identity>& read, Joined& joined) {
    return request.palette ? Result<std::vector<std::uint8_t>>(*request.palette)
                           : ChoosePalette(plan.stem, plan.grid, request.paletteFrom, read, joined);
}

// Copies taken that are older than every tile may be an earlier split's.
void WarnOfOldCopies(const JoinPlan& plan, const JoinRequest& request, Joined& joined) {
    if (!request.palette) {
        if (std::optional<Refusal> old =
                CopiesOlderThanTiles(plan.stem, plan.grid.Count(), request.paletteFrom)) {
            joined.warnings.push_back(*old);
        }
    }
}

// The palette, when the copies give one, written beside the image under a pending name.
Result<bool> PreparePalette(const JoinPlan& plan, const JoinRequest& request, Replacement& palette,
                            std::set<Identity>& read, Joined& joined) {
    Result<std::vector<std::uint8_t>> chosen = ImagePalette(plan, request, read, joined);
    if (!chosen.Ok()) {
        return chosen.Failure();
    }
    if (chosen.Value().empty()) {
        return false;
    }
    if (plan.palettePath.empty()) {
        joined.warnings.push_back(Refused(Why::NoPaletteName, request.imagePath));
        return false;
    }
    if (plan.paletteKept) {
        joined.palettePath = plan.palettePath;
        return false;
    }
    if (IsOneOf(plan.palettePath, read)) {
        return Refused(Why::IsATile, plan.palettePath);
    }
    Result<> put =
        palette.Begin(plan.palettePath, plan.palettePath, Replacement::AtALink::WriteThrough);
    if (put.Ok()) {
        put = palette.Write(chosen.Value());
    }
    if (put.Ok()) {
        put = palette.Finish();
    }
    if (!put.Ok()) {
        return put.Failure();
    }
    WarnOfOldCopies(plan, request, joined);
    return true;
}

// The image and its palette take their names; a palette that cannot brings the old image back.
Result<> PutInPlace(const JoinPlan& plan, const JoinRequest& request, Replacement& image,
                    Replacement& palette, bool withPalette, const std::set<Identity>& read,
                    Joined& joined) {
    // Renaming over a tile would take its name away from it.
    if (IsOneOf(request.imagePath, read)) {
        return Refused(Why::IsATile, request.imagePath);
    }
    KeptFile kept(image.Target());
    if (Result<> moved = image.Commit(); !moved.Ok()) {
        return moved;
    }
    // An image with its palette inside is opened without a look beside it.
    if (request.encoder != nullptr) {
        return Done{};
    }
    if (withPalette) {
        if (Result<> moved = palette.Commit(); !moved.Ok()) {
            kept.PutBack();
            return moved;
        }
        joined.palettePath = plan.palettePath;
    } else if (const Result<FoundPalette> stale = FindPalette(plan.imagePath);
               !plan.paletteKept && stale.Ok() && !stale.Value().path.empty()) {
        // An open of the image would take an old one for the image's own palette.
        joined.warnings.push_back(Refused(Why::StalePalette, stale.Value().path));
    }
    // Written through a link: an open through the link looks beside the link.
    if (plan.imagePath != request.imagePath) {
        if (const Result<FoundPalette> besideLink = FindPalette(request.imagePath);
            besideLink.Ok() && !besideLink.Value().path.empty() &&
            besideLink.Value().content.identity != RegularFileAt(plan.palettePath)) {
            Refusal warning = Refused(Why::PaletteBesideLink, besideLink.Value().path);
            warning.other = request.imagePath;
            warning.image = joined.palettePath;
            joined.warnings.push_back(warning);
        }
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
    Replacement image;
    // Where the plan found the name to lead, beside the palette it planned.
    if (const Result<> made =
            image.Begin(plan.imagePath, request.imagePath, Replacement::AtALink::WriteThrough);
        !made.Ok()) {
        return made.Failure();
    }

    RawRows raw;
    ImageEncoder& encoder = request.encoder != nullptr ? *request.encoder : raw;
    // An image that carries its palette needs it before its first row.
    std::vector<std::uint8_t> inside;
    if (request.encoder != nullptr) {
        Result<std::vector<std::uint8_t>> chosen = ImagePalette(plan, request, read, joined);
        if (!chosen.Ok()) {
            return {chosen.Failure(), joined};
        }
        inside = std::move(chosen).Value();
    }
    if (const Result<> begun = encoder.Begin(image, request.width, request.height, inside);
        !begun.Ok()) {
        return {begun.Failure(), joined};
    }

    progress.Begin(plan.grid.Count());
    const Result<> copied = CopyTiles(plan, request, image, encoder, read, progress, joined);
    progress.End();
    if (!copied.Ok()) {
        return {copied.Failure(), joined};
    }
    Replacement palette;
    Result<bool> withPalette = false;
    if (request.encoder == nullptr) {
        withPalette = PreparePalette(plan, request, palette, read, joined);
    } else {
        joined.paletteInside = !inside.empty();
        if (joined.paletteInside) {
            WarnOfOldCopies(plan, request, joined);
        }
    }
    if (!withPalette.Ok()) {
        return {withPalette.Failure(), joined};
    }
    if (const Result<> placed =
            PutInPlace(plan, request, image, palette, withPalette.Value(), read, joined);
        !placed.Ok()) {
        return {placed.Failure(), joined};
    }
    return joined;
}

}  // namespace qtesk::image
