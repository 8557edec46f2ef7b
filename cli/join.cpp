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
#include "image/imageloader.h"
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

}  // namespace

int JoinMain(int argc, char** argv) {
    CLI::App app(
        "Put 64 x 64 tiles written by qtesk-split back together into one raw image, with the\n"
        "tiles' palette beside it when their palette copies agree.",
        "qtesk-join");
    app.set_version_flag("--version", std::string("qtesk-join ") + QTESK_VERSION);

    std::string width;
    std::string height;
    std::string imagePath;
    std::string base;
    std::optional<std::string> paletteFrom;
    bool quiet = false;
    app.add_option("-W,--width", width, "width of the image in pixels, a multiple of 64")
        ->type_name("N")
        ->required();
    app.add_option("-H,--height", height, "height of the image in pixels, a multiple of 64")
        ->type_name("N")
        ->required();
    app.add_option("-o,--output", imagePath,
                   "the image to write; its palette goes beside it, named as the split looks "
                   "for it (IMAGE without its last three characters, then ACT)")
        ->type_name("IMAGE")
        ->required()
        ->check(NotEmpty(words::EmptyOutput()));
    app.add_option("--palette-from", paletteFrom,
                   "take tile N's palette copy, even when the copies differ")
        ->type_name("N");
    app.add_flag("-q,--quiet", quiet, "print nothing on success, draw no progress");
    app.add_option("BASE", base,
                   "the base path the split used: out/map.raw reads out/map000.Raw, "
                   "out/map001.Raw, ...; a folder (ending in /) reads the tiles named after "
                   "IMAGE in it")
        ->type_name("")
        ->required()
        ->check(NotEmpty(words::EmptyBase()));

    image::JoinRequest request;
    const auto ended = console.Parse(app, argc, argv, [&] {
        const std::int64_t w = image::ReadDecimal(width);
        const std::int64_t h = image::ReadDecimal(height);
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

    request.basePath = image::WithDefaultExtension(ResolveBase(base, imagePath), "Raw");
    request.imagePath = imagePath;
    TerminalProgress progress(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
    const image::Result<image::Joined> result = image::JoinTiles(request, progress);
    if (result.HasValue()) {
        for (const image::Refusal& warning : result.Value().warnings) {
            console.Warn(warning);
        }
    }
    if (!result.Ok()) {
        console.Report(result.Failure());
        return console.Finish(EXIT_REFUSED);
    }
    if (!quiet) {
        PrintLine(stdout,
                  words::JoinSummary(result.Value().tilesRead, request.width, request.height,
                                     imagePath, result.Value().palettePath));
    }
    return console.Finish(EXIT_SUCCESS);
}

}  // namespace qtesk::cli

int main(int argc, char** argv) {
    return qtesk::cli::JoinMain(argc, argv);
}
