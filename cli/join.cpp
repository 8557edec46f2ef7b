// qtesk-join: puts tiles written by a split back together into one image.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/console.h"
#include "cli/terminalprogress.h"
#include "cli/words.h"
#include "exchange/formatjoin.h"
#include "exchange/formatsplit.h"
#include "exchange/manifest.h"
#include "exchange/manifestjoin.h"
#include "exchange/pngimage.h"
#include "exchange/pngsheet.h"
#include "exchange/reference.h"
#include "exchange/tiledmap.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/tilejoiner.h"

namespace qtesk::cli {

namespace {

const Console console("qtesk-join");

// Plain decimal digits below count; a sign, a blank or a number past every tile is none.
std::optional<std::int64_t> TileNumber(const std::string& text, std::int64_t count) {
    // Eighteen digits always fit 64 bits, so stoll cannot throw after this test. Leading zeros are
    // allowed: 007 is tile 7.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::int64_t n = std::stoll(text);
    // Tiles count from 0: of 6 tiles, 5 is the last number taken and 6 is none.
    return n < count ? std::optional(n) : std::nullopt;
}

// The palette a PNG or manifest join is given: the file's first 768 bytes, and which file it is.
struct GivenPalette {
    std::vector<std::uint8_t> bytes;
    // Taken in the same read as the bytes, and handed on to the join beside the path.
    image::FileIdentity identity;
};

image::Result<GivenPalette> ReadGivenPalette(const std::string& path) {
    // A longer file is accepted, as only its start is asked for; a shorter one is refused below
    // with the length it has.
    const image::Result<image::FileContent> read = image::ReadFileStart(path, image::PALETTE_BYTES);
    if (!read.Ok()) {
        return read.Failure();
    }
    if (read.Value().length < image::PALETTE_BYTES) {
        image::Refusal refusal = image::Refused(image::Why::PaletteCopyWrongLength, path);
        refusal.number = read.Value().length;
        return refusal;
    }
    return GivenPalette{{read.Value().bytes.begin(), read.Value().bytes.end()},
                        read.Value().identity};
}

// A tile that is not there, in a folder that holds tiles of other names or of the other format:
// which those are, for a join that was pointed at the wrong ones.
std::optional<std::string> TilesBeside(const image::Refusal& failure) {
    // Another failure to open, such as a missing permission, says nothing about wrong names, so it
    // gets no hint.
    if (failure.kind != image::Why::CannotOpen ||
        failure.reason != std::errc::no_such_file_or_directory) {
        return std::nullopt;
    }
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, which leaves the folder
    // empty; out/map000.Raw gives out/. The empty folder is then listed as "." and shown as "./".
    const std::string folder = failure.path.substr(0, failure.path.find_last_of('/') + 1);
    std::optional<std::vector<std::string>> names =
        image::NamesInFolder(folder.empty() ? "." : folder);
    if (!names) {
        return std::nullopt;
    }
    // Tiles of the same name and format are the rest of the set the join looked for.
    const auto missing = exchange::TileNameParts(failure.path.substr(folder.size()));
    std::vector<std::string> tiles;
    std::copy_if(names->begin(), names->end(), std::back_inserter(tiles),
                 [&](const std::string& name) {
                     // A name that is no tile's gives no parts and is left out. When the missing
                     // name itself has no parts, each tile name in the folder differs from it and
                     // is kept.
                     const auto parts = exchange::TileNameParts(name);
                     return parts && parts != missing;
                 });
    if (tiles.empty()) {
        return std::nullopt;
    }
    // The message names the first and last tile, so the order must not hang on how the folder was
    // listed.
    std::sort(tiles.begin(), tiles.end());
    return words::TilesInFolder(folder.empty() ? "./" : folder, tiles.front(), tiles.back(),
                                std::ssize(tiles));
}

void Report(const image::Refusal& failure) {
    // The hint goes on the same line as the refusal, which is why the text is taken from Refused
    // here instead of being printed by the console.
    if (const std::optional<std::string> beside = TilesBeside(failure)) {
        PrintLine(stderr, console.Refused(failure) + "; " + *beside);
    } else {
        console.Report(failure);
    }
}

void Tell(const image::Result<image::Joined>& result) {
    // HasValue and Ok are asked separately, so a result that holds both a value and a failure has
    // its warnings told first and its failure after them.
    if (result.HasValue()) {
        for (const image::Refusal& warning : result.Value().warnings) {
            console.Warn(warning);
        }
    }
    if (!result.Ok()) {
        Report(result.Failure());
    }
}

}  // namespace

// Runs one join from start to exit status. The command line is parsed and checked, then the size
// and tiles come from a manifest, a Tiled map or -W, -H and BASE. Next the reference is opened and
// the record of changes made, since both go into the request. PNG tiles, maps and manifests go
// through JoinFormat, and raw tiles under a BASE through JoinTiles. Both leave their outcome in
// one result, which is told at the end.
int JoinMain(int argc, char** argv) {
    CLI::App app(
        "Put 64 x 64 tiles written by qtesk-split back together into one raw image, with the\n"
        "tiles' palette beside it when their palette copies agree, or into a PNG (-o IMAGE.png)\n"
        "with the palette inside.",
        "qtesk-join");
    app.set_version_flag("--version", std::string("qtesk-join ") + QTESK_VERSION);
    app.formatter(std::make_shared<UsageFormatter>());

    // Optional, so that an option not given can be told from one that was; the sides stay text
    // until the check reads them.
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::string imagePath;
    std::optional<std::string> base;
    std::optional<std::string> paletteFrom;
    std::optional<std::string> format;
    std::optional<std::string> manifest;
    std::optional<std::string> palette;
    std::optional<std::string> referencePath;
    std::optional<std::string> tiled;
    bool quiet = false;
    // The option pointers are kept for the excludes calls, which can only name options that
    // already exist.
    auto* widthOption =
        app.add_option("-W,--width", width, "width of the image in pixels, a multiple of 64")
            ->type_name("N");
    auto* heightOption =
        app.add_option("-H,--height", height, "height of the image in pixels, a multiple of 64")
            ->type_name("N");
    app.add_option("-o,--output", imagePath,
                   "the image to write; its palette goes beside it, named as the split looks "
                   "for it (IMAGE without its last three characters, then ACT); a name ending "
                   "in .png gets an 8-bit PNG, indexed with the palette inside, or grey")
        ->type_name("IMAGE")
        ->required()
        ->check(NotEmpty(words::EmptyOutput()));
    auto* paletteFromOption =
        app.add_option("--palette-from", paletteFrom,
                       "take tile N's palette copy, even when the copies differ")
            ->type_name("N");
    auto* formatOption =
        app.add_option("--format", format,
                       "read raw tiles (raw, the default) or PNG tiles (png), whose colours are "
                       "mapped back to the palette's indices, as an editor may have saved them")
            ->type_name("raw|png")
            ->check(CLI::IsMember({"raw", "png"}).description(""));
    auto* paletteOption =
        app.add_option("-p,--palette", palette,
                       "the image's palette for PNG tiles or a manifest, in place of the one the "
                       "unedited tiles share or the manifest holds")
            ->type_name("FILE")
            ->check(NotEmpty(words::EmptyPalette()));
    auto* manifestOption =
        app.add_option("--manifest", manifest,
                       "put back the tiles the manifest written by qtesk-split --manifest names, "
                       "as it says; no -W, -H, --format or BASE")
            ->type_name("FILE.json")
            ->check(NotEmpty(words::EmptyManifest()))
            ->excludes(widthOption, heightOption, formatOption, paletteFromOption);
    auto* tiledOption =
        app.add_option("--tiled", tiled,
                       "put back the map for Tiled that qtesk-split --tiled wrote, as edited: "
                       "each cell's tile at its cell, turned as the cell is; no -W, -H, "
                       "--format, --manifest or BASE")
            ->type_name("MAP.tmx")
            ->check(NotEmpty(words::EmptyMap()))
            ->excludes(widthOption, heightOption, formatOption, paletteFromOption, manifestOption);
    app.add_option("--reference", referencePath,
                   "the image the tiles were split from: a pixel whose colour did not change "
                   "keeps its index, also where the palette holds the colour at several; with "
                   "--manifest, the image it records is taken while it is unchanged")
        ->type_name("IMAGE")
        ->check(NotEmpty(words::EmptyReference()));
    app.add_flag("-q,--quiet", quiet, "print nothing on success, draw no progress");
    auto* baseOption =
        app.add_option("BASE", base,
                       "the base path the split used: out/map.raw reads out/map000.Raw, "
                       "out/map001.Raw, ...; a folder (ending in /) reads the tiles named after "
                       "IMAGE in it")
            ->type_name("")
            ->check(NotEmpty(words::EmptyBase()));
    // BASE is added after the manifest and map options, so these exclusions have to wait until
    // here.
    manifestOption->excludes(baseOption);
    tiledOption->excludes(baseOption);
    paletteFromOption->excludes(paletteOption);

    // Its width and height are filled whichever way the tiles are named, as the reference and the
    // summary use them; the rest of it serves the raw join alone.
    image::JoinRequest request;
    const auto ended = console.Parse(app, argc, argv, [&] {
        // A manifest or a map brings its own size and tile names, and the exclusions above have
        // already kept the options checked below away from it, all but the palette, which both
        // accept.
        if (manifest || tiled) {
            return;
        }
        if (!width || !height || !base) {
            // One missing argument is named at a time, in the order width, height, BASE.
            throw CLI::RequiredError(!width ? "--width" : !height ? "--height" : "BASE");
        }
        // Without --format the tiles are raw, so a palette needs an explicit png here.
        if (palette && format.value_or("raw") != "png") {
            throw CLI::ValidationError("--palette", words::PaletteOnlyForPng());
        }
        if (paletteFrom && format.value_or("raw") == "png") {
            throw CLI::ValidationError("--palette-from", words::PaletteFromOnlyForRaw());
        }
        const std::int64_t w = image::ReadDecimal(*width);
        const std::int64_t h = image::ReadDecimal(*height);
        // The sides are judged together before anything is stored, so the request never holds a
        // size that was refused.
        const image::Result<image::Dimensions> size = image::CheckJoinDimensions(w, h);
        if (!size.Ok()) {
            throw CLI::ValidationError("-W, -H", words::Of(size.Failure()));
        }
        request.width = size.Value().width;
        request.height = size.Value().height;
        if (paletteFrom) {
            // Needs the checked size: 128 x 192 pixels make 2 x 3 tiles, so --palette-from takes 0
            // to 5.
            const std::int64_t count = image::TileGrid(request.width, request.height).Count();
            request.paletteFrom = TileNumber(*paletteFrom, count);
            if (!request.paletteFrom) {
                throw CLI::ValidationError("--palette-from",
                                           words::NoSuchTile(*paletteFrom, count));
            }
        }
    });
    // Holds a status after help, version or bad usage, all of which were already printed.
    if (ended) {
        return *ended;
    }

    std::optional<exchange::ManifestJoin> fromManifest;
    if (manifest) {
        image::Result<exchange::ManifestJoin> read = exchange::ReadManifestJoin(*manifest);
        if (!read.Ok()) {
            console.Report(read.Failure());
            return console.Finish(EXIT_REFUSED);
        }
        fromManifest = std::move(read).Value();
        // Copied now, because the manifest's request is moved away further down.
        request.width = fromManifest->request.width;
        request.height = fromManifest->request.height;
    }
    std::optional<exchange::TiledMap> fromMap;
    if (tiled) {
        image::Result<exchange::TiledMap> read = exchange::ReadTiledMap(*tiled);
        if (!read.Ok()) {
            Report(read.Failure());
            return console.Finish(EXIT_REFUSED);
        }
        fromMap = std::move(read).Value();
        // The size follows the map as it is now: 5 columns of 64-pixel tiles make 320 pixels,
        // whatever the split image measured.
        request.width = fromMap->columns * image::TILE_SIZE;
        request.height = fromMap->rows * image::TILE_SIZE;
        // Told before the join starts, so they appear even when it fails.
        for (const image::Refusal& warning : fromMap->notDrawn) {
            console.Warn(warning);
        }
    }
    // A map's tiles are always joined as PNG; a manifest says its own format.
    const bool png = manifest ? fromManifest->request.format == exchange::TileFormat::Png
                              : tiled || format == "png";
    // Stays empty for a manifest or a map, where BASE was excluded and must not be dereferenced.
    const std::string stem =
        manifest || tiled
            ? std::string()
            : image::TileStem(image::WithDefaultExtension(ResolveBase(*base, imagePath), "Raw"));

    std::optional<exchange::ReferenceImage> reference;
    // Set by ImageOfManifest and read again after the join, to decide on one more warning.
    bool referenceChanged = false;
    if (referencePath) {
        // A map's tiles are the split image's, whatever the map's size is now.
        const bool split = fromMap && fromMap->imageWidth > 0;
        // A map that records the split image's size has the reference opened with that size;
        // otherwise the size of the image to be written is used.
        image::Result<exchange::ReferenceImage> opened = exchange::ReferenceImage::Open(
            *referencePath, split ? fromMap->imageWidth : request.width,
            split ? fromMap->imageHeight : request.height, fromMap.has_value());
        if (!opened.Ok()) {
            console.Report(opened.Failure());
            return console.Finish(EXIT_REFUSED);
        }
        reference = std::move(opened).Value();
    } else if (fromManifest) {
        // Reached only without --reference, so an image given by hand goes before the one the
        // manifest records.
        reference = exchange::ImageOfManifest(*fromManifest, referenceChanged);
    }
    // Before the manifest's request goes to the join.
    const std::string imageOfManifest =
        fromManifest ? exchange::ManifestImagePath(*fromManifest) : std::string();
    // Lives in this function because the joins get it by pointer or by reference and the summary
    // asks it afterwards. A map leaves it as it was made.
    exchange::TileChanges changes;
    if (fromManifest) {
        // Has to read the manifest while its request is still whole.
        changes = exchange::ChangesOf(*fromManifest, reference ? &*reference : nullptr);
    } else if (reference && !fromMap) {
        changes = exchange::TileChanges(*reference);
    }

    words::JoinTold told;
    // Progress is drawn only for a person watching: never with -q, nor when stderr goes to a file
    // or a pipe.
    TerminalProgress progress(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
    // An image named .png is written as one, its palette inside.
    exchange::PngSheet sheet(imagePath);
    // A null encoder stands for a raw image. The sheet is declared out here so that it outlives
    // the request that points to it.
    image::ImageEncoder* encoder = exchange::IsPngName(imagePath) ? &sheet : nullptr;
    image::Result<image::Joined> result = image::Joined{};
    std::vector<std::string> tilePaths;
    // A manifest takes this way even when its tiles are raw, so JoinTiles is left with raw tiles
    // under a BASE.
    if (manifest || png) {
        exchange::FormatJoinRequest formatRequest;
        if (fromManifest) {
            // This empties the manifest's request, but fromManifest itself still holds a value,
            // and the choice of palette below relies on that.
            formatRequest = std::move(fromManifest->request);
            told.from = words::PaletteFrom::Manifest;
        } else if (fromMap) {
            formatRequest = exchange::MapJoin(*fromMap);
        } else {
            formatRequest.tiles =
                exchange::FormatFileNames(image::TileGrid(request.width, request.height), stem,
                                          exchange::TileFormat::Png, false);
            formatRequest.format = exchange::TileFormat::Png;
            formatRequest.width = request.width;
            formatRequest.height = request.height;
        }
        // The palette is looked for in a fixed order: the file given with -p, then what the
        // manifest's request holds, then the reference's palette unless it is empty, and last the
        // one the tiles vote for. told.from follows each choice, so that the summary can name the
        // source.
        if (palette) {
            image::Result<GivenPalette> given = ReadGivenPalette(*palette);
            if (!given.Ok()) {
                console.Report(given.Failure());
                return console.Finish(EXIT_REFUSED);
            }
            // The palette file is listed among the files read, with the identity it had when its
            // bytes were taken.
            formatRequest.alsoRead.push_back(
                {*palette, image::FileRole::Given, given.Value().identity});
            formatRequest.palette = std::move(given.Value().bytes);
            told.from = words::PaletteFrom::Given;
        } else if (!fromManifest && reference && !reference->Palette().empty()) {
            formatRequest.palette = reference->Palette();
            told.from = words::PaletteFrom::Reference;
        } else if (!fromManifest) {
            // A map's tile has one say, however many cells show it.
            image::Result<std::vector<std::uint8_t>> vote =
                exchange::VotePalette(fromMap ? fromMap->tiles : formatRequest.tiles);
            if (!vote.Ok()) {
                // Through this file's Report, so a tile that is not there also gets the hint about
                // other tiles in its folder.
                Report(vote.Failure());
                return console.Finish(EXIT_REFUSED);
            }
            formatRequest.palette = std::move(vote).Value();
            told.from = words::PaletteFrom::Tiles;
        }
        formatRequest.imagePath = imagePath;
        formatRequest.encoder = encoder;
        // These pointers lead to variables of this function, which live until after JoinFormat
        // returns. Null means there is no reference, or no known changes to check against.
        formatRequest.reference = reference ? &*reference : nullptr;
        formatRequest.changes = changes.Known() ? &changes : nullptr;
        // Copied for the summary, which turns the changes into file names after the join.
        tilePaths = formatRequest.tiles;
        result = exchange::JoinFormat(formatRequest, progress);
    } else {
        request.basePath = image::WithDefaultExtension(ResolveBase(*base, imagePath), "Raw");
        request.imagePath = imagePath;
        request.encoder = encoder;
        if (reference) {
            // The reference's own files join the list of those read; the tiles' bytes reach the
            // changes through the callback below.
            const std::vector<image::PlannedRead> reads = reference->Reads();
            request.alsoRead.insert(request.alsoRead.end(), reads.begin(), reads.end());
        }
        if (changes.Known()) {
            // Captures changes by reference, which holds because JoinTiles is called in this same
            // block.
            request.told = [&](std::int64_t n,
                               std::span<const std::uint8_t, image::TILE_BYTES> tile) {
                return changes.Check(n, tile);
            };
        }
        result = image::JoinTiles(request, progress);
        const image::TileGrid grid(request.width, request.height);
        // The names go in by tile number, so place n holds tile n's path. The loop is skipped when
        // no changes are known, as nothing would use the names.
        for (std::int64_t n = 0; changes.Known() && n < grid.Count(); ++n) {
            tilePaths.push_back(image::TileFileName(stem, n));
        }
    }
    Tell(result);
    // A changed reference is worth a warning only when the join also had to take the lowest of
    // several indices, where the reference could have decided. The flag is set only on the
    // manifest's way, so manifest holds a path when it is dereferenced below.
    if (referenceChanged && result.HasValue() &&
        std::any_of(result.Value().warnings.begin(), result.Value().warnings.end(),
                    [](const image::Refusal& warning) {
                        return warning.kind == image::Why::PngLowestIndexTaken;
                    })) {
        image::Refusal warning = image::Refused(image::Why::ReferenceChanged, imageOfManifest);
        warning.other = *manifest;
        console.Warn(warning);
    }
    // Tell has already given the reason, so only the status is left to settle.
    if (!result.Ok()) {
        return console.Finish(EXIT_REFUSED);
    }
    if (!quiet) {
        told.tiles = result.Value().tilesRead;
        told.width = request.width;
        told.height = request.height;
        told.image = imagePath;
        told.palette = result.Value().palettePath;
        told.paletteInside = result.Value().paletteInside;
        if (changes.Known()) {
            // Left unset when no changes are known, which is different from a known list that is
            // empty.
            told.changed = changes.ChangedNames(tilePaths);
        }
        if (fromMap) {
            told.map = *tiled;
            told.mapTiles = std::ssize(fromMap->tiles);
        }
        PrintLine(stdout, words::JoinSummary(told));
    }
    // The summary may still sit in stdout's buffer, so success is only certain once Finish has
    // flushed it.
    return console.Finish(EXIT_SUCCESS);
}

}  // namespace qtesk::cli

int main(int argc, char** argv) {
    return qtesk::cli::JoinMain(argc, argv);
}
