#include "image/imageloader.h"

#include <algorithm>
#include <limits>

#include "image/rawfile.h"

namespace qtesk::image {

namespace {

Message ReadFailure(ReadStatus status, std::error_code error, const std::string& path) {
    switch (status) {
        case ReadStatus::TooLarge:
            return messages::ImageFileTooLarge(path);
        case ReadStatus::OutOfMemory:
            return messages::NotEnoughMemory(path);
        case ReadStatus::CannotOpen:
            return messages::ErrorOpeningFile(path, error);
        case ReadStatus::Ok:
        case ReadStatus::ReadFailed:
            break;
    }
    return messages::ErrorReadingFile(path, error);
}

// The palette beside the image, or the one named instead, into the new image; a failure
// refuses the image.
std::optional<Message> ReadPaletteOf(NewImage& result, const std::string& path,
                                     const std::optional<std::string>& paletteFile) {
    const std::vector<std::string> candidates =
        paletteFile ? std::vector{*paletteFile} : PaletteCandidates(path);
    for (const std::string& palettePath : candidates) {
        // Only the first 768 bytes are ever used, so a huge palette file costs no more to read.
        FileContent palette = ReadFileStart(palettePath, PALETTE_BYTES);
        if (palette.status == ReadStatus::CannotOpen && !paletteFile) {
            if (palette.error != std::errc::no_such_file_or_directory &&
                palette.error != std::errc::not_a_directory) {
                result.palettesPassedOver.push_back(
                    messages::cli::PaletteCannotBeOpened(palettePath, palette.error));
            }
            continue;
        }
        if (palette.status == ReadStatus::CannotOpen) {
            return messages::ErrorOpeningFile(palettePath, palette.error);
        }
        if (palette.status != ReadStatus::Ok) {
            return palette.status == ReadStatus::OutOfMemory
                       ? messages::NotEnoughMemory(palettePath)
                       : messages::ErrorReadingFile(palettePath, palette.error);
        }
        result.content.paletteSource = palette.identity;
        if (palette.length < PALETTE_BYTES) {
            result.warning = messages::PaletteTooShort(palettePath);
        } else {
            result.content.palette.assign(palette.bytes.begin(), palette.bytes.end());
            result.content.hasPalette = 1;
        }
        break;
    }
    return std::nullopt;
}

// Everything of an open after the file is read: the warnings, the prompt and the check. The
// content is moved into the image only when accepted.
OpenOutcome AskAndAccept(LoadedImage& image, NewImage& loaded, std::int64_t fileSize, OpenUi& ui) {
    for (const Message& passedOver : loaded.palettesPassedOver) {
        ui.PalettePassedOver(passedOver);
    }
    if (loaded.warning) {
        ui.ShowMessage(*loaded.warning);
    }

    std::string widthText = std::to_string(DefaultSide(fileSize));
    std::string heightText = widthText;
    if (!ui.RunDimensionsPrompt(widthText, heightText)) {
        return OpenOutcome::Cancelled;
    }

    const Result<Dimensions> check = CheckDimensions(widthText, heightText, fileSize);
    if (!check.Ok()) {
        ui.ShowMessage(check.Failure());
        return OpenOutcome::Refused;
    }

    // The one accept step: everything but fileName is replaced together.
    loaded.content.width = check.Value().width;
    loaded.content.height = check.Value().height;
    static_cast<ImageContent&>(image) = std::move(loaded.content);
    return OpenOutcome::Accepted;
}

}  // namespace

Result<NewImage> ReadImageFile(const std::string& path,
                               const std::optional<std::string>& paletteFile) {
    // The desktop holds the whole image: its parts are read side by side.
    FileContent image = ReadWholeFileInParts(path);
    if (image.status != ReadStatus::Ok) {
        return ReadFailure(image.status, image.error, path);
    }
    NewImage result;
    result.content.pixels = std::move(image.bytes);
    result.content.source = image.identity;
    if (std::optional<Message> refused = ReadPaletteOf(result, path, paletteFile)) {
        return *refused;
    }
    return result;
}

Result<std::int64_t> MeasureImageFile(const std::string& path) {
    const FileLength measured = MeasureFile(path);
    if (measured.status != ReadStatus::Ok) {
        return ReadFailure(measured.status, measured.error, path);
    }
    return measured.length;
}

OpenOutcome LoadImageFile(LoadedImage& image, const std::string& path, OpenUi& ui,
                          const std::optional<std::string>& paletteFile) {
    Result<NewImage> read = ReadImageFile(path, paletteFile);
    if (!read.Ok()) {
        ui.ShowMessage(read.Failure());
        return OpenOutcome::Refused;
    }
    const auto fileSize = static_cast<std::int64_t>(read.Value().content.pixels.size());
    return AskAndAccept(image, read.Value(), fileSize, ui);
}

OpenOutcome OpenImageStream(StreamedImage& opened, const std::string& path, OpenUi& ui,
                            const std::optional<std::string>& paletteFile) {
    ImageStream stream(path);
    if (stream.measured.status != ReadStatus::Ok) {
        ui.ShowMessage(ReadFailure(stream.measured.status, stream.measured.error, path));
        return OpenOutcome::Refused;
    }
    NewImage header;
    header.content.source = stream.identity;
    if (std::optional<Message> refused = ReadPaletteOf(header, path, paletteFile)) {
        ui.ShowMessage(*refused);
        return OpenOutcome::Refused;
    }
    const OpenOutcome outcome = AskAndAccept(opened.image, header, stream.measured.length, ui);
    if (outcome == OpenOutcome::Accepted) {
        opened.pixels = std::move(stream);
        opened.path = path;
    }
    return outcome;
}

}  // namespace qtesk::image
