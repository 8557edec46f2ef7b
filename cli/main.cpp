// qtesk-split: the tile splitter for scripts and batch work.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "imageloader.h"
#include "previewpng.h"
#include "terminalprogress.h"
#include "tilesplitter.h"

namespace {

constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: qtesk-split [-W N] [-H N] [-o PATH] [-q] IMAGE\n"
    "       qtesk-split [-W N] [-H N] --preview FILE.png IMAGE\n"
    "       qtesk-split --sizes IMAGE\n"
    "       qtesk-split --help | --version\n";

void Report(const Message& message) {
    std::cerr << "qtesk-split: "
              << (message.severity == MessageSeverity::Warning ? "warning: " : "") << message.text
              << '\n';
}

// Answers the dimensions prompt from the command line; a side not given keeps the default.
class ArgumentsUi : public OpenUi {
public:
    ArgumentsUi(std::optional<std::string> givenWidth, std::optional<std::string> givenHeight)
        : width(std::move(givenWidth)), height(std::move(givenHeight)) {}

    void ShowMessage(const Message& message) override { Report(message); }

    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        if (width) {
            widthText = *width;
        }
        if (height) {
            heightText = *height;
        }
        return true;
    }

private:
    std::optional<std::string> width;
    std::optional<std::string> height;
};

int PrintSizes(const std::string& imagePath) {
    const ImageFileLength measured = MeasureImageFile(imagePath);
    if (measured.failure) {
        Report(*measured.failure);
        return EXIT_REFUSED;
    }
    const auto sizes = AcceptedSizes(measured.length);
    if (sizes.empty()) {
        Report(messages::NoAcceptedSizes(measured.length));
        return EXIT_REFUSED;
    }
    for (const Dimensions& size : sizes) {
        std::cout << size.width << " x " << size.height << '\n';
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "Cut an 8-bit raw image into 64 x 64 tiles, each written as its own raw file,\n"
        "with a copy of the image's palette beside every tile when it has one.",
        "qtesk-split");
    app.set_version_flag("--version", std::string("qtesk-split ") + QTESK_VERSION);

    std::string imagePath;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> base;
    std::optional<std::string> preview;
    bool quiet = false;
    bool sizes = false;

    // Sides are taken as text: they are read by the same rule as the prompt's boxes.
    auto* widthOption =
        app.add_option("-W,--width", width, "image width in pixels (default: the square side)")
            ->type_name("N");
    auto* heightOption =
        app.add_option("-H,--height", height, "image height in pixels (default: the square side)")
            ->type_name("N");
    auto* baseOption =
        app.add_option(
               "-o,--base", base,
               "base path of the tiles: map.raw gives map000.Raw, map001.Raw, ... (default: IMAGE)")
            ->type_name("PATH");
    auto* quietOption = app.add_flag("-q,--quiet", quiet, "no progress bar");
    auto* previewOption =
        app.add_option("--preview", preview,
                       "draw the image at 1:1 under its 64-pixel grid into a PNG file, as the "
                       "desktop program shows it, and write no tiles")
            ->type_name("FILE.png")
            ->excludes(baseOption, quietOption);
    app.add_flag("--sizes", sizes, "list every width x height that fits the file, write nothing")
        ->excludes(widthOption, heightOption, baseOption, quietOption, previewOption);
    app.add_option("IMAGE", imagePath, "the raw image file, one byte per pixel")
        ->required()
        ->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "qtesk-split: " << e.what() << '\n' << USAGE;
        return EXIT_USAGE;
    }

    if (sizes) {
        return PrintSizes(imagePath);
    }

    LoadedImage image;
    ArgumentsUi ui(width, height);
    if (LoadImageFile(image, imagePath, ui) != OpenOutcome::Accepted) {
        return EXIT_REFUSED;
    }

    if (preview) {
        if (const auto failure = WritePreviewPng(image, *preview)) {
            Report(*failure);
            return EXIT_REFUSED;
        }
        std::cout << messages::PreviewSummary(image.width, image.height, *preview) << '\n';
        return EXIT_SUCCESS;
    }

    TerminalProgress progress(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
    const SplitResult result =
        SplitIntoTiles(image, WithDefaultExtension(base.value_or(imagePath), "Raw"), progress);
    if (result.failure) {
        Report(*result.failure);
        return EXIT_REFUSED;
    }
    std::cout << messages::SplitSummary(result.tilesWritten, result.filesWritten, result.firstFile,
                                        result.lastFile)
              << '\n';
    return EXIT_SUCCESS;
}
