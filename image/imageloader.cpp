/*
 * Opens an image with its palette and replaces the caller's image only once the user has accepted
 * valid dimensions. LoadImageFile reads all the pixels through ReadImageFile, while
 * OpenImageStream leaves them in the open file; both find the palette through ReadPaletteOf and
 * FindPalette, then finish in AskAndAccept. Until acceptance the content lives in a separate
 * NewImage, so a refusal or a cancelled prompt leaves the caller's image untouched.
 */
#include "image/imageloader.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qtesk::image {

Result<FoundPalette> FindPalette(const std::string& imagePath,
                                 const std::optional<std::string>& paletteFile) {
    FoundPalette found;
    // A named palette is the only candidate. Otherwise the list may be empty, for a very short
    // image name, and the result is then an empty path, not a failure.
    const std::vector<std::string> candidates =
        paletteFile ? std::vector{*paletteFile} : PaletteCandidates(imagePath);
    for (const std::string& palettePath : candidates) {
        // Only the first 768 bytes are ever used, so a huge palette file costs no more to read.
        Result<FileContent> palette = ReadFileStart(palettePath, PALETTE_BYTES);
        if (palette.Ok()) {
            found.path = palettePath;
            found.content = std::move(palette).Value();
            break;
        }
        // Beside the image, only a failure to open lets the search go on; a file that opens but
        // fails to read refuses, as does any failure of a named palette.
        if (paletteFile || palette.Failure().kind != Why::CannotOpen) {
            return palette.Failure();
        }
        const std::error_code reason = palette.Failure().reason;
        // A missing file is the normal case and goes unreported; another reason, such as
        // permission denied, is kept for the user while the next name is tried.
        if (reason != std::errc::no_such_file_or_directory &&
            reason != std::errc::not_a_directory) {
            found.passedOver.push_back(Refused(Why::PalettePassedOver, palettePath, reason));
        }
    }
    return found;
}

namespace {

// The palette into the new image; a failure refuses the image.
std::optional<Refusal> ReadPaletteOf(NewImage& result, const std::string& path,
                                     const std::optional<std::string>& paletteFile) {
    Result<FoundPalette> found = FindPalette(path, paletteFile);
    if (!found.Ok()) {
        return found.Failure();
    }
    FoundPalette& palette = found.Value();
    result.palettesPassedOver = std::move(palette.passedOver);
    // No palette is no refusal: hasPalette stays false and ColourOf shows the values as greys.
    if (palette.path.empty()) {
        return std::nullopt;
    }
    // Recorded before the length is checked, so that a palette too short to use still counts as a
    // file a split must not overwrite.
    result.content.paletteSource = palette.content.identity;
    result.content.paletteFile = palette.path;
    // ColourOf reads up to index 3 * 255 + 2 = 767, so a palette of 767 bytes is already too
    // short.
    if (palette.content.length < PALETTE_BYTES) {
        result.warnings.push_back(Refused(Why::PaletteTooShort, palette.path));
    } else {
        result.content.palette.assign(palette.content.bytes.begin(), palette.content.bytes.end());
        result.content.hasPalette = true;
    }
    return std::nullopt;
}

// Everything of an open after the file is read: the warnings, the prompt and the check. The
// content is moved into the image only when accepted.
Result<OpenOutcome> AskAndAccept(LoadedImage& image, NewImage& loaded, std::int64_t fileSize,
                                 OpenUi& ui) {
    for (const Refusal& passedOver : loaded.palettesPassedOver) {
        ui.PalettePassedOver(passedOver);
    }
    for (const Refusal& warning : loaded.warnings) {
        ui.Warn(warning);
    }

    // Both sides start from the same default, worked out from the file size; the prompt may edit
    // the two texts, and the check below judges them as edited.
    std::string widthText = std::to_string(DefaultSide(fileSize));
    std::string heightText = widthText;
    if (!ui.RunDimensionsPrompt(widthText, heightText)) {
        return OpenOutcome::Cancelled;
    }

    const Result<Dimensions> check = CheckDimensions(widthText, heightText, fileSize);
    if (!check.Ok()) {
        return check.Failure();
    }

    // The one accept step: everything but fileName is replaced together.
    loaded.content.width = check.Value().width;
    loaded.content.height = check.Value().height;
    // The name is moved into the new content first, because the assignment that follows replaces
    // the whole image, fileName included.
    loaded.content.fileName = std::move(image.fileName);
    image = std::move(loaded.content);
    return OpenOutcome::Accepted;
}

}  // namespace

Result<NewImage> ReadImageFile(const std::string& path,
                               const std::optional<std::string>& paletteFile) {
    // The desktop holds the whole image: its parts are read side by side.
    Result<FileContent> image = ReadWholeFileInParts(path);
    if (!image.Ok()) {
        return image.Failure();
    }
    NewImage result;
    result.content.pixels = std::move(image.Value().bytes);
    result.content.source = image.Value().identity;
    if (std::optional<Refusal> refused = ReadPaletteOf(result, path, paletteFile)) {
        return *refused;
    }
    return result;
}

Result<OpenOutcome> LoadImageFile(LoadedImage& image, const std::string& path, OpenUi& ui,
                                  const std::optional<std::string>& paletteFile) {
    Result<NewImage> read = ReadImageFile(path, paletteFile);
    if (!read.Ok()) {
        return read.Failure();
    }
    // The size is taken from the bytes actually read, before AskAndAccept moves them away.
    const auto fileSize = static_cast<std::int64_t>(read.Value().content.pixels.size());
    return AskAndAccept(image, read.Value(), fileSize, ui);
}

Result<OpenOutcome> OpenImageStream(StreamedImage& opened, const std::string& path, OpenUi& ui,
                                    const std::optional<std::string>& paletteFile) {
    Result<ImageStream> stream = ImageStream::Open(path);
    if (!stream.Ok()) {
        return stream.Failure();
    }
    // Its pixels stay empty, so the dimensions are checked against the stream's length instead.
    NewImage header;
    header.content.source = stream.Value().Identity();
    if (std::optional<Refusal> refused = ReadPaletteOf(header, path, paletteFile)) {
        return *refused;
    }
    Result<OpenOutcome> outcome = AskAndAccept(opened.image, header, stream.Value().Length(), ui);
    // The stream and path are handed over only on acceptance, so opened never pairs the sides of
    // one image with the pixels of another. Ok must be tested before Value, as a refusal holds no
    // outcome.
    if (outcome.Ok() && outcome.Value() == OpenOutcome::Accepted) {
        opened.pixels = std::move(stream).Value();
        opened.path = path;
    }
    return outcome;
}

}  // namespace qtesk::image
