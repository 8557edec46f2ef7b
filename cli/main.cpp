// qtesk-split: the tile splitter for scripts and batch work.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "imageloader.h"
#include "previewpng.h"
#include "terminalprogress.h"
#include "tilesplitter.h"

namespace {

// Scripts can tell the two apart: 1 for work that was refused or failed, 2 for a command line that
// could not be read.
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;

// Printed after a bad command line only; --help prints the text CLI11 builds from the options in
// main, so a changed option has to be changed in both places.
constexpr const char* USAGE =
    "usage: qtesk-split [-W N] [-H N] [-o PATH] [-q] IMAGE\n"
    "       qtesk-split [-W N] [-H N] --preview FILE.png IMAGE\n"
    "       qtesk-split --sizes IMAGE\n"
    "       qtesk-split --help | --version\n";

// A file name can hold any byte but '/' and NUL; on a terminal its control bytes are shown
// escaped, so that a name cannot move the cursor or change colours. Our own texts hold none.
std::string ForTerminal(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        // As a plain char, a byte of 0x80 or more could be negative and fall below 0x20; this way
        // UTF-8 names stay readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        // Fits a backslash, three octal digits and the closing NUL, the most one byte needs: 0x7F
        // becomes \177.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
        shown += escaped;
    }
    return shown;
}

// Writes a line, escaped when the stream is a terminal; a failure shows when the stream is
// flushed at the end.
void PrintLine(std::FILE* stream, const std::string& text) {
    // Into a file or a pipe the text goes unescaped, so that scripts get names as they are.
    const std::string shown = ::isatty(::fileno(stream)) == 1 ? ForTerminal(text) : text;
    std::fputs(shown.c_str(), stream);
    std::fputc('\n', stream);
}

void Report(const Message& message) {
    std::string line = "qtesk-split: ";
    if (message.severity == MessageSeverity::Warning) {
        line += "warning: ";
    }
    line += message.text;
    // An error code is true only when it holds an error, so a message without a system reason ends
    // after its text.
    if (message.reason) {
        line += ": " + message.reason.message();
    }
    PrintLine(stderr, line);
}

// Output that could not be written turns a success into a failure.
int Finish(int status) {
    // The error flag remembers a write that failed earlier, even when the final flush has nothing
    // left to fail on.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        Report(messages::ErrorWritingOutput(std::error_code(errno, std::generic_category())));
        return EXIT_REFUSED;
    }
    return status;
}

// A base that names a folder means the tiles go into it, named after the image.
std::string ResolveBase(const std::string& base, const std::string& imagePath) {
    std::error_code ignored;
    // The trailing slash is tested first, so out/ means a folder even before it exists. A path
    // that cannot be examined counts as no folder instead of throwing.
    if (base.ends_with('/') || std::filesystem::is_directory(base, ignored)) {
        const std::string imageName = std::filesystem::path(imagePath).filename().string();
        // Both out/ and an existing folder out turn in/map.raw into out/map.raw.
        return (base.ends_with('/') ? base : base + "/") + imageName;
    }
    return base;
}

// Answers the dimensions prompt from the command line; a side not given keeps the default.
class ArgumentsUi : public OpenUi {
public:
    ArgumentsUi(std::optional<std::string> givenWidth, std::optional<std::string> givenHeight)
        : width(std::move(givenWidth)), height(std::move(givenHeight)) {}

    void ShowMessage(const Message& message) override { Report(message); }

    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        // Only a side that was given is written over; the other keeps the text the caller put in.
        if (width) {
            widthText = *width;
        }
        if (height) {
            heightText = *height;
        }
        // Always answers as accepted, since there is nobody to ask; judging the texts is left to
        // the caller.
        return true;
    }

private:
    std::optional<std::string> width;
    std::optional<std::string> height;
};

int PrintSizes(const std::string& imagePath) {
    // Works from the file's length alone, so no width or height is needed.
    const ImageFileLength measured = MeasureImageFile(imagePath);
    if (measured.failure) {
        Report(*measured.failure);
        return EXIT_REFUSED;
    }
    const auto sizes = AcceptedSizes(measured.length);
    // A length that fits no size is a refusal, so a script never takes an empty list for success.
    if (sizes.empty()) {
        Report(messages::NoAcceptedSizes(measured.length));
        return EXIT_REFUSED;
    }
    for (const Dimensions& size : sizes) {
        PrintLine(stdout, std::to_string(size.width) + " x " + std::to_string(size.height));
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
            ->type_name("PATH")
            ->check(
                [](const std::string& path) {
                    return path.empty() ? messages::EmptyBase().text : std::string();
                },
                "PATH");
    auto* quietOption = app.add_flag("-q,--quiet", quiet, "no progress bar");
    auto* previewOption =
        app.add_option("--preview", preview,
                       "draw the image at 1:1 under its 64-pixel grid into a PNG file, as the "
                       "desktop program shows it, and write no tiles")
            ->type_name("FILE.png")
            ->excludes(baseOption, quietOption);
    // Listing works on the file's length, so options about sides, tiles or a preview would have no
    // effect and are refused instead. --preview itself may go with -W and -H, as it draws an image
    // of a chosen size.
    app.add_flag("--sizes", sizes, "list every width x height that fits the file, write nothing")
        ->excludes(widthOption, heightOption, baseOption, quietOption, previewOption);
    app.add_option("IMAGE", imagePath, "the raw image file, one byte per pixel")
        ->required()
        ->type_name("");

    // Help and version are thrown as kinds of ParseError, so their handlers must stay ahead of the
    // general one, which would end them with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        PrintLine(stderr, std::string("qtesk-split: ") + e.what());
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }

    // Comes before the image is loaded, because loading settles on one size. PrintSizes only gives
    // a status; Finish does the flush.
    if (sizes) {
        return Finish(PrintSizes(imagePath));
    }

    LoadedImage image;
    ArgumentsUi ui(width, height);
    // The loader asks for the sides through ui, which answers from -W and -H, and what it tells
    // through ShowMessage goes to stderr. Any outcome but Accepted ends the run.
    if (LoadImageFile(image, imagePath, ui) != OpenOutcome::Accepted) {
        return EXIT_REFUSED;
    }

    if (preview) {
        // A value here is the failure; an empty optional means the preview was written.
        if (const auto failure = WritePreviewPng(image, *preview)) {
            Report(*failure);
            return EXIT_REFUSED;
        }
        PrintLine(stdout, messages::PreviewSummary(image.width, image.height, *preview));
        return Finish(EXIT_SUCCESS);
    }

    // The bar is drawn only when stderr is a terminal and -q was not given, so logs stay free of
    // it.
    TerminalProgress progress(stderr, !quiet && ::isatty(STDERR_FILENO) == 1);
    // Without -o the image's own path is the base, so the tiles land beside the image: in/map.raw
    // gives in/map000.Raw. With -o naming a folder, ResolveBase adds the image's name first, and
    // the default extension is applied to the finished path.
    const SplitResult result = SplitIntoTiles(
        image, WithDefaultExtension(ResolveBase(base.value_or(imagePath), imagePath), "Raw"),
        progress);
    // Checked before the summary, so stdout never reports a split that failed.
    if (result.failure) {
        Report(*result.failure);
        return EXIT_REFUSED;
    }
    PrintLine(stdout, messages::SplitSummary(result.tilesWritten, result.filesWritten,
                                             result.firstFile, result.lastFile));
    return Finish(EXIT_SUCCESS);
}
