// qtesk-join: puts tiles written by a split back together into one image.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/terminalprogress.h"
#include "cli/words.h"
#include "exchange/formatjoin.h"
#include "exchange/formatsplit.h"
#include "exchange/manifest.h"
#include "exchange/pngimage.h"
#include "exchange/pngsheet.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/tilejoiner.h"

namespace qtesk::cli {

namespace {

const Console console("qtesk-join");

// Plain decimal digits below count; a sign, a blank or a number past every tile is none.
std::optional<std::int64_t> TileNumber(const std::string& text, std::int64_t count) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::int64_t n = std::stoll(text);
    return n < count ? std::optional(n) : std::nullopt;
}

// The palette a PNG or manifest join is given: the file's first 768 bytes, and which file it is.
struct GivenPalette {
    std::vector<std::uint8_t> bytes;
    image::FileIdentity identity;
};

image::Result<GivenPalette> ReadGivenPalette(const std::string& path) {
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

// What the manifest says of the join: its tiles beside it, their format, size and palette.
image::Result<exchange::FormatJoinRequest> FromManifest(const std::string& path) {
    const image::Result<image::FileContent> read = image::ReadWholeFile(path);
    if (!read.Ok()) {
        return read.Failure();
    }
    const image::ByteBuffer& bytes = read.Value().bytes;
    const image::Result<exchange::Manifest> manifest = exchange::ReadManifest(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    if (!manifest.Ok()) {
        return manifest.Failure();
    }
    image::Result<std::vector<std::string>> tiles =
        exchange::ManifestTilePaths(manifest.Value(), path);
    if (!tiles.Ok()) {
        return tiles.Failure();
    }
    if (!tiles.Value().empty()) {
        if (image::Result<> still =
                exchange::CheckPaletteCopies(manifest.Value(), path, tiles.Value().front());
            !still.Ok()) {
            return still.Failure();
        }
    }
    exchange::FormatJoinRequest request;
    request.tiles = std::move(tiles).Value();
    request.alsoRead.push_back({path, image::FileRole::Manifest, read.Value().identity});
    // Raw tiles have their palette copies beside them, which are the tiles' as much.
    if (manifest.Value().format == exchange::TileFormat::Raw) {
        for (const std::string& tile : request.tiles) {
            request.alsoRead.push_back(
                {image::TileStem(tile) + ".Act", image::FileRole::PaletteCopy});
        }
    }
    request.format = manifest.Value().format;
    request.width = manifest.Value().width;
    request.height = manifest.Value().height;
    request.palette = manifest.Value().palette;
    return request;
}

void Tell(const image::Result<image::Joined>& result) {
    if (result.HasValue()) {
        for (const image::Refusal& warning : result.Value().warnings) {
            console.Warn(warning);
        }
    }
    if (!result.Ok()) {
        console.Report(result.Failure());
    }
}

}  // namespace

int JoinMain(int argc, char** argv) {
    CLI::App app(
        "Put 64 x 64 tiles written by qtesk-split back together into one raw image, with the\n"
        "tiles' palette beside it when their palette copies agree, or into a PNG (-o IMAGE.png)\n"
        "with the palette inside.",
        "qtesk-join");
    app.set_version_flag("--version", std::string("qtesk-join ") + QTESK_VERSION);

    std::optional<std::string> width;
    std::optional<std::string> height;
    std::string imagePath;
    std::optional<std::string> base;
    std::optional<std::string> paletteFrom;
    std::optional<std::string> format;
    std::optional<std::string> manifest;
    std::optional<std::string> palette;
    bool quiet = false;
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
    app.add_flag("-q,--quiet", quiet, "print nothing on success, draw no progress");
    auto* baseOption =
        app.add_option("BASE", base,
                       "the base path the split used: out/map.raw reads out/map000.Raw, "
                       "out/map001.Raw, ...; a folder (ending in /) reads the tiles named after "
                       "IMAGE in it")
            ->type_name("")
            ->check(NotEmpty(words::EmptyBase()));
    manifestOption->excludes(baseOption);
    paletteFromOption->excludes(paletteOption);

    image::JoinRequest request;
    const auto ended = console.Parse(app, argc, argv, [&] {
        if (manifest) {
            return;
        }
        if (!width || !height || !base) {
            throw CLI::RequiredError(!width ? "--width" : !height ? "--height" : "BASE");
        }
        if (palette && format.value_or("raw") != "png") {
            throw CLI::ValidationError("--palette", words::PaletteOnlyForPng());
        }
        if (paletteFrom && format.value_or("raw") == "png") {
            throw CLI::ValidationError("--palette-from", words::PaletteFromOnlyForRaw());
        }
        const std::int64_t w = image::ReadDecimal(*width);
        const std::int64_t h = image::ReadDecimal(*height);
        const image::Result<image::Dimensions> size = image::CheckJoinDimensions(w, h);
        if (!size.Ok()) {
            throw CLI::ValidationError("-W, -H", words::Of(size.Failure()));
        }
        request.width = size.Value().width;
        request.height = size.Value().height;
        if (paletteFrom) {
            const std::int64_t count = image::TileGrid(request.width, request.height).Count();
            request.paletteFrom = TileNumber(*paletteFrom, count);
            if (!request.paletteFrom) {
                throw CLI::ValidationError("--palette-from",
                                           words::NoSuchTile(*paletteFrom, count));
            }
        }
    });
    if (ended) {
        return *ended;
    }

    TerminalProgress progress(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
    // An image named .png is written as one, its palette inside.
    exchange::PngSheet sheet(imagePath);
    image::ImageEncoder* encoder = exchange::IsPngName(imagePath) ? &sheet : nullptr;
    image::Result<image::Joined> result = image::Joined{};
    if (manifest || format == "png") {
        exchange::FormatJoinRequest formatRequest;
        if (manifest) {
            image::Result<exchange::FormatJoinRequest> read = FromManifest(*manifest);
            if (!read.Ok()) {
                console.Report(read.Failure());
                return console.Finish(EXIT_REFUSED);
            }
            formatRequest = std::move(read).Value();
        } else {
            const std::string stem =
                image::TileStem(image::WithDefaultExtension(ResolveBase(*base, imagePath), "Raw"));
            const image::TileGrid grid(request.width, request.height);
            formatRequest.tiles =
                exchange::FormatFileNames(grid, stem, exchange::TileFormat::Png, false);
            formatRequest.format = exchange::TileFormat::Png;
            formatRequest.width = request.width;
            formatRequest.height = request.height;
        }
        if (palette) {
            image::Result<GivenPalette> given = ReadGivenPalette(*palette);
            if (!given.Ok()) {
                console.Report(given.Failure());
                return console.Finish(EXIT_REFUSED);
            }
            formatRequest.alsoRead.push_back(
                {*palette, image::FileRole::Given, given.Value().identity});
            formatRequest.palette = std::move(given.Value().bytes);
        }
        formatRequest.imagePath = imagePath;
        formatRequest.encoder = encoder;
        request.width = formatRequest.width;
        request.height = formatRequest.height;
        result = exchange::JoinFormat(formatRequest, progress);
    } else {
        request.basePath = image::WithDefaultExtension(ResolveBase(*base, imagePath), "Raw");
        request.imagePath = imagePath;
        request.encoder = encoder;
        result = image::JoinTiles(request, progress);
    }
    Tell(result);
    if (!result.Ok()) {
        return console.Finish(EXIT_REFUSED);
    }
    if (!quiet) {
        PrintLine(stdout, words::JoinSummary(result.Value().tilesRead, request.width,
                                             request.height, imagePath, result.Value().palettePath,
                                             result.Value().paletteInside));
    }
    return console.Finish(EXIT_SUCCESS);
}

}  // namespace qtesk::cli

int main(int argc, char** argv) {
    return qtesk::cli::JoinMain(argc, argv);
}
