// qtesk-split: the tile splitter for scripts and batch work.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/previewpng.h"
#include "cli/terminalprogress.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/tilesplitter.h"

namespace qtesk::cli {

namespace {

const Console console("qtesk-split");

struct Options {
    std::vector<std::string> images;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> base;
    std::optional<std::string> preview;
    std::optional<std::string> palette;
    bool quiet = false;
    bool sizes = false;
    bool noClobber = false;
};

// Answers the dimensions prompt from the command line. A side not given is the file's length
// divided by the other side when that divides, and the prompt's default otherwise.
class ArgumentsUi : public image::OpenUi {
public:
    ArgumentsUi(const Options& given, std::string image, std::int64_t length)
        : options(given), imagePath(std::move(image)), fileLength(length) {}

    void ShowMessage(const image::Message& message) override {
        image::Message shown = message;
        // A size refusal says what was tried and where to look.
        if (message == image::messages::SizesDoNotMatch() ||
            message == image::messages::SizesNotDivisible()) {
            shown.text += " " + image::messages::cli::SizeRefusalDetail(
                                    image::ReadDecimal(answer.first),
                                    image::ReadDecimal(answer.second), fileLength);
        }
        Report(shown);
    }

    void PalettePassedOver(const image::Message& warning) override { Report(warning); }

    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        if (options.width) {
            widthText = *options.width;
        }
        if (options.height) {
            heightText = *options.height;
        }
        if (options.width.has_value() != options.height.has_value()) {
            const std::int64_t side = image::ReadDecimal(options.width ? widthText : heightText);
            if (side > 0 && fileLength % side == 0) {
                (options.width ? heightText : widthText) = std::to_string(fileLength / side);
            }
        }
        answer = {widthText, heightText};
        return true;
    }

private:
    void Report(const image::Message& message) const {
        console.Report(options.images.size() > 1
                           ? image::messages::cli::ForImage(imagePath, message)
                           : message);
    }

    const Options& options;
    std::string imagePath;
    std::int64_t fileLength;
    std::pair<std::string, std::string> answer;
};

int PrintSizes(const std::string& imagePath, bool named) {
    const image::Result<std::int64_t> measured = image::MeasureImageFile(imagePath);
    if (!measured.Ok()) {
        console.Report(measured.Failure());
        return EXIT_REFUSED;
    }
    const auto sizes = image::AcceptedSizes(measured.Value());
    if (sizes.empty()) {
        console.Report(image::messages::cli::NoAcceptedSizes(measured.Value()));
        return EXIT_REFUSED;
    }
    if (named) {
        PrintLine(stdout, imagePath + ":");
    }
    for (const image::Dimensions& size : sizes) {
        PrintLine(stdout, std::to_string(size.width) + " x " + std::to_string(size.height));
    }
    return EXIT_SUCCESS;
}

// The palette file an open takes, found by the same rule the reader follows: the first name
// that opens.
std::string PaletteFileUsed(const image::LoadedImage& image,
                            const std::vector<std::string>& names) {
    if (image.hasPalette != 1) {
        return {};
    }
    for (const std::string& name : names) {
        if (image::MeasureFile(name).status != image::ReadStatus::CannotOpen) {
            return name;
        }
    }
    return {};
}

std::vector<std::string> OutputNames(const image::LoadedImage& image, const std::string& stem) {
    std::vector<std::string> names;
    for (std::int64_t n = 0; n < image::TileCount(image); ++n) {
        names.push_back(image::TileFileName(stem, n));
        if (image.hasPalette == 1) {
            names.push_back(image::TilePaletteFileName(stem, n));
        }
    }
    return names;
}

class Run {
public:
    explicit Run(const Options& given)
        : options(given),
          progress(stderr, !given.quiet && ::isatty(STDERR_FILENO) == 1),
          several(given.images.size() > 1) {}

    int All() {
        if (several) {
            std::int64_t tiles = 0;
            for (const std::string& image : options.images) {
                tiles +=
                    std::max<std::int64_t>(image::MeasureFile(image).length, 0) / image::TILE_BYTES;
                Protect(image);
            }
            progress.StartRun(tiles);
        }
        std::int64_t split = 0;
        for (const std::string& image : options.images) {
            split += One(image) ? 1 : 0;
        }
        if (several && !options.quiet) {
            PrintLine(stdout,
                      image::messages::cli::BatchSummary(split, std::ssize(options.images)));
        }
        return split == std::ssize(options.images) ? EXIT_SUCCESS : EXIT_REFUSED;
    }

private:
    // Every image of the run and the palette it will take, known before the first tile is
    // written: a tile of one image must not cut another's input.
    void Protect(const std::string& imagePath) {
        inputs.push_back({image::RegularFileAt(imagePath), imagePath, {}});
        const std::vector<std::string> palettes =
            options.palette ? std::vector{*options.palette} : image::PaletteCandidates(imagePath);
        for (const std::string& palette : palettes) {
            if (const image::FileIdentity found = image::RegularFileAt(palette); found.known) {
                inputs.push_back({found, imagePath, palette});
                break;
            }
        }
    }

    void Tell(const std::string& imagePath, const image::Message& message) {
        console.Report(several ? image::messages::cli::ForImage(imagePath, message) : message);
    }

    bool One(const std::string& imagePath) {
        image::LoadedImage image;
        ArgumentsUi ui(options, imagePath,
                       std::max<std::int64_t>(image::MeasureFile(imagePath).length, 0));
        if (image::LoadImageFile(image, imagePath, ui, options.palette) !=
            image::OpenOutcome::Accepted) {
            return false;
        }

        if (options.preview) {
            if (const image::Result<> drawn = WritePreviewPng(image, *options.preview);
                !drawn.Ok()) {
                Tell(imagePath, drawn.Failure());
                return false;
            }
            if (!options.quiet) {
                PrintLine(stdout, image::messages::cli::PreviewSummary(image.width, image.height,
                                                                       *options.preview));
            }
            return true;
        }

        const std::string base = image::WithDefaultExtension(
            ResolveBase(options.base.value_or(imagePath), imagePath), "Raw");
        // Only a batch or --no-clobber looks at the names before the split: a single split pays
        // nothing for them.
        std::vector<std::string> names;
        if (several || options.noClobber) {
            names = OutputNames(image, image::TileStem(base));
        }
        if (const std::optional<image::Message> refused = CheckNames(names)) {
            Tell(imagePath, *refused);
            return false;
        }

        progress.SetLabel(several ? imagePath : std::string());
        image::SplitRules rules;
        rules.writing =
            options.noClobber ? image::TileWriting::NewOnly : image::TileWriting::OwnFile;
        rules.alsoProtected = inputs;
        if (several) {
            rules.written = [&](const std::string& name) {
                written.emplace(Where(name), imagePath);
            };
        }
        const image::SplitResult result = image::SplitIntoTiles(image, base, progress, rules);
        if (result.failure) {
            Tell(imagePath, *result.failure);
            return false;
        }
        if (image.hasPalette != 1) {
            WarnOfOldPaletteCopies(imagePath, image::TileStem(base), result.tilesWritten);
        }
        if (!options.quiet) {
            const std::vector<std::string> lookedFor = options.palette
                                                           ? std::vector{*options.palette}
                                                           : image::PaletteCandidates(imagePath);
            std::string line =
                image::messages::cli::SplitSummary(result.tilesWritten, result.filesWritten,
                                                   result.firstFile, result.lastFile) +
                ", " +
                image::messages::cli::PaletteNote(PaletteFileUsed(image, lookedFor), lookedFor);
            PrintLine(stdout, several ? imagePath + ": " + line : line);
        }
        return true;
    }

    // Before the first tile: no name another image of this run wrote, none that exists when
    // overwriting is not wanted.
    std::optional<image::Message> CheckNames(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (written.empty()) {
                break;
            }
            if (const auto earlier = written.find(Where(name)); earlier != written.end()) {
                return image::messages::cli::TilesOfAnotherImage(name, earlier->second);
            }
        }
        if (options.noClobber) {
            for (const std::string& name : names) {
                struct stat info {};
                if (::lstat(name.c_str(), &info) == 0) {
                    return image::messages::cli::WouldClobber(name);
                }
            }
        }
        return std::nullopt;
    }

    // Palette copies of an earlier split with a palette, which a join would take for this one's.
    void WarnOfOldPaletteCopies(const std::string& imagePath, const std::string& stem,
                                std::int64_t tiles) {
        std::int64_t found = 0;
        std::string first;
        std::string last;
        for (std::int64_t n = 0; n < tiles; ++n) {
            const std::string name = image::TilePaletteFileName(stem, n);
            struct stat info {};
            if (::lstat(name.c_str(), &info) == 0) {
                first = found++ == 0 ? name : first;
                last = name;
            }
        }
        if (found > 0) {
            Tell(imagePath, image::messages::cli::StalePaletteCopies(found, first, last));
        }
    }

    // One key for each place a name can lead to: the folder by its identity, so that
    // "tiles/a000.Raw", "./tiles/a000.Raw" and the same through a link to the folder meet.
    std::string Where(const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        auto [known, added] = folders.try_emplace(folderPath);
        if (added) {
            struct stat info {};
            known->second = ::stat(folderPath.c_str(), &info) == 0
                                ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)
                                : (cwd / folderPath).lexically_normal().string();
        }
        return known->second + "/" + path.substr(slash + 1);
    }

    const Options& options;
    TerminalProgress progress;
    bool several;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::vector<image::RunInput> inputs;
    std::map<std::string, std::string> folders;  // a folder as spelt to the key of its identity
    std::map<std::string, std::string> written;  // a name's key to the image whose tile it holds
};

}  // namespace

int SplitMain(int argc, char** argv) {
    CLI::App app(
        "Cut 8-bit raw images into 64 x 64 tiles, each written as its own raw file,\n"
        "with a copy of the image's palette beside every tile when it has one.",
        "qtesk-split");
    app.set_version_flag("--version", std::string("qtesk-split ") + QTESK_VERSION);

    Options options;
    // Sides are taken as text: they are read by the same rule as the prompt's boxes.
    auto* widthOption =
        app.add_option("-W,--width", options.width,
                       "image width in pixels (default: the file's length over the height, or "
                       "the square side)")
            ->type_name("N");
    auto* heightOption =
        app.add_option("-H,--height", options.height,
                       "image height in pixels (default: the file's length over the width, or "
                       "the square side)")
            ->type_name("N");
    auto* baseOption =
        app.add_option("-o,--base", options.base,
                       "base path of the tiles: map.raw gives map000.Raw, map001.Raw, ...; a "
                       "folder (ending in /) takes the tiles named after the image "
                       "(default: IMAGE)")
            ->type_name("PATH")
            ->check(NotEmpty(image::messages::cli::EmptyBase()));
    auto* paletteOption =
        app.add_option("-p,--palette", options.palette,
                       "the palette file to use, in place of the one beside the image")
            ->type_name("FILE")
            ->check(NotEmpty(image::messages::cli::EmptyPalette()));
    auto* quietOption =
        app.add_flag("-q,--quiet", options.quiet, "print nothing on success, draw no progress");
    auto* noClobberOption = app.add_flag(
        "-n,--no-clobber", options.noClobber,
        "write nothing when any tile's name already exists, and fail naming the first");
    auto* previewOption =
        app.add_option("--preview", options.preview,
                       "draw the image at 1:1 under its 64-pixel grid into a PNG file, as the "
                       "desktop program shows it, and write no tiles")
            ->type_name("FILE.png")
            ->excludes(baseOption, noClobberOption);
    app.add_flag("--sizes", options.sizes,
                 "list every width x height that fits the file, write nothing")
        ->excludes(widthOption, heightOption, baseOption, quietOption, previewOption,
                   noClobberOption, paletteOption);
    app.add_option("IMAGE", options.images, "the raw image files, one byte per pixel")
        ->required()
        ->type_name("");

    const auto ended = console.Parse(app, argc, argv, [&] {
        if (options.images.size() > 1 && options.preview) {
            throw CLI::ValidationError("--preview", "writes one picture: give one IMAGE");
        }
        if (options.images.size() > 1 && options.base && !NamesAFolder(*options.base)) {
            throw CLI::ValidationError("--base",
                                       "with several images it must name a folder (end it in /)");
        }
    });
    if (ended) {
        return *ended;
    }

    if (options.sizes) {
        int status = EXIT_SUCCESS;
        for (const std::string& image : options.images) {
            status = std::max(status, PrintSizes(image, options.images.size() > 1));
        }
        return console.Finish(status);
    }
    Run run(options);
    return console.Finish(run.All());
}

}  // namespace qtesk::cli

int main(int argc, char** argv) {
    return qtesk::cli::SplitMain(argc, argv);
}
