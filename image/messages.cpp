#include "messages.h"

namespace messages {
namespace {

Message Plain(std::string text) {
    return {std::move(text), MessageIcon::None};
}
Message Stop(std::string text) {
    return {std::move(text), MessageIcon::Stop};
}

}  // namespace

Message ErrorOpeningFile(const std::string& path, std::error_code reason) {
    Message message = Plain("Error opening file " + path);
    message.reason = reason;
    return message;
}

Message ImageFileTooLarge(const std::string& path) {
    return Stop("Image file is too large: " + path);
}

Message ErrorReadingFile(const std::string& path, std::error_code reason) {
    Message message = Stop("Error reading file " + path);
    message.reason = reason;
    return message;
}

Message NotEnoughMemory(const std::string& path) {
    return Stop("Not enough memory to open " + path);
}

Message PaletteTooShort(const std::string& path) {
    return {"Palette file " + path + " is shorter than 768 bytes and is not used",
            MessageIcon::None, MessageSeverity::Warning};
}

Message SizesNegative() {
    return Stop("Sizes must not be negative");
}
Message SizesTooLarge() {
    return Stop("Sizes are too large");
}
Message SizesNotDivisible() {
    return Stop("Sizes are not divisble by 64");
}
Message SizesDoNotMatch() {
    return Stop("Image size, and Image file size, do not match");
}

Message ErrorWritingFile(const std::string& path, std::error_code reason) {
    Message message = Stop("Error writing file " + path);
    message.reason = reason;
    return message;
}

Message WouldOverwriteImage(const std::string& path) {
    return Stop("Error writing file " + path + ": it is the image being split");
}

Message WouldOverwritePalette(const std::string& path) {
    return Stop("Error writing file " + path + ": it is the palette of the image being split");
}

}  // namespace messages

namespace messages {

std::string SplitSummary(std::int64_t tiles, std::int64_t files, const std::string& first,
                         const std::string& last) {
    std::string text = "Wrote " + std::to_string(tiles) + (tiles == 1 ? " tile" : " tiles") +
                       " in " + std::to_string(files) + (files == 1 ? " file" : " files");
    if (files > 0) {
        text += ": " + first + (files > 1 ? " to " + last : std::string());
    }
    return text;
}

Message NoAcceptedSizes(std::int64_t fileLength) {
    return Stop("No width and height, both multiples of 64, make an image of " +
                std::to_string(fileLength) + " bytes");
}

std::string PreviewSummary(std::int32_t width, std::int32_t height, const std::string& path) {
    return "Wrote the preview of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels to " + path;
}

Message NothingToPreview() {
    return Stop("The image has no pixels, so there is no preview to write");
}

Message PreviewTooLarge(const std::string& path) {
    return Stop("Not enough memory to draw the preview " + path);
}

Message ErrorWritingOutput(std::error_code reason) {
    Message message = Stop("Error writing the standard output");
    message.reason = reason;
    return message;
}

Message EmptyBase() {
    return Stop("the base path must not be empty");
}

}  // namespace messages

namespace messages {

Message SplitNotice() {
    return Plain("Please enter the base name");
}

std::string OpenFilter() {
    return "Raw Files (*.raw)|*.raw|All files (*.*)|*.*||";
}

std::string SaveFilter() {
    return "Base name|*.raw|All files (*.*)|*.*||";
}

}  // namespace messages
