#include "image/imageloader.h"

#include <algorithm>
#include <limits>

#include "image/rawfile.h"

namespace qtesk::image {

namespace {

constexpr std::int64_t INT32_LIMIT = std::numeric_limits<std::int32_t>::max();

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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

}  // namespace

std::int64_t ReadDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t DefaultSide(std::int64_t fileSize) {
    if (fileSize <= 0) {
        return 0;
    }
    // Bisection on integers: exact where a floating-point root could land one off.
    std::int64_t low = 0;
    std::int64_t high = std::min<std::int64_t>(fileSize, 3037000499);  // floor(sqrt(2^63 - 1))
    while (low < high) {
        const std::int64_t mid = low + (high - low + 1) / 2;
        if (mid * mid <= fileSize) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

DimensionsCheck CheckDimensions(std::string_view widthText, std::string_view heightText,
                                std::int64_t fileSize) {
    const std::int64_t w = ReadDecimal(widthText);
    const std::int64_t h = ReadDecimal(heightText);
    if (w < 0 || h < 0) {
        return {messages::SizesNegative()};
    }
    if (w > INT32_LIMIT || h > INT32_LIMIT) {
        return {messages::SizesTooLarge()};
    }
    if (w % TILE_SIZE != 0 || h % TILE_SIZE != 0) {
        return {messages::SizesNotDivisible()};
    }
    // Both are below 2^31, so the product cannot wrap in 64 bits.
    if (w * h != fileSize) {
        return {messages::SizesDoNotMatch()};
    }
    return {std::nullopt, {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}};
}

std::vector<Dimensions> AcceptedSizes(std::int64_t fileSize) {
    if (fileSize == 0) {
        return {{0, 0}};
    }
    std::vector<Dimensions> sizes;
    if (fileSize < 0 || fileSize % TILE_BYTES != 0) {
        return sizes;
    }
    const std::int64_t tiles = fileSize / TILE_BYTES;
    for (std::int64_t columns = 1; columns <= tiles; ++columns) {
        if (tiles % columns == 0) {
            sizes.push_back({static_cast<std::int32_t>(columns * TILE_SIZE),
                             static_cast<std::int32_t>(tiles / columns * TILE_SIZE)});
        }
    }
    return sizes;
}

NewImage ReadImageFile(const std::string& path, const std::optional<std::string>& paletteFile) {
    NewImage result;
    FileContent image = ReadWholeFile(path);
    if (image.status != ReadStatus::Ok) {
        result.failure = ReadFailure(image.status, image.error, path);
        return result;
    }
    result.pixels = std::move(image.bytes);
    result.source = image.identity;

    const std::vector<std::string> candidates =
        paletteFile ? std::vector{*paletteFile} : PaletteCandidates(path);
    for (const std::string& palettePath : candidates) {
        // Only the first 768 bytes are ever used, so a huge palette file costs no more to read.
        FileContent palette = ReadFileStart(palettePath, PALETTE_BYTES);
        if (palette.status == ReadStatus::CannotOpen && !paletteFile) {
            continue;
        }
        if (palette.status == ReadStatus::CannotOpen) {
            result.failure = messages::ErrorOpeningFile(palettePath, palette.error);
            return result;
        }
        if (palette.status != ReadStatus::Ok) {
            result.failure = palette.status == ReadStatus::OutOfMemory
                                 ? messages::NotEnoughMemory(palettePath)
                                 : messages::ErrorReadingFile(palettePath, palette.error);
            return result;
        }
        result.paletteSource = palette.identity;
        if (palette.length < PALETTE_BYTES) {
            result.warning = messages::PaletteTooShort(palettePath);
        } else {
            result.palette.assign(palette.bytes.begin(), palette.bytes.end());
            result.hasPalette = 1;
        }
        break;
    }
    return result;
}

ImageFileLength MeasureImageFile(const std::string& path) {
    const FileLength measured = MeasureFile(path);
    if (measured.status != ReadStatus::Ok) {
        return {ReadFailure(measured.status, measured.error, path)};
    }
    return {std::nullopt, measured.length};
}

OpenOutcome LoadImageFile(LoadedImage& image, std::string path, OpenUi& ui,
                          const std::optional<std::string>& paletteFile) {
    NewImage loaded = ReadImageFile(path, paletteFile);
    if (loaded.failure) {
        ui.ShowMessage(*loaded.failure);
        return OpenOutcome::Refused;
    }
    if (loaded.warning) {
        ui.ShowMessage(*loaded.warning);
    }

    const auto fileSize = static_cast<std::int64_t>(loaded.pixels.size());
    std::string widthText = std::to_string(DefaultSide(fileSize));
    std::string heightText = widthText;
    if (!ui.RunDimensionsPrompt(widthText, heightText)) {
        return OpenOutcome::Cancelled;
    }

    const DimensionsCheck check = CheckDimensions(widthText, heightText, fileSize);
    if (check.failure) {
        ui.ShowMessage(*check.failure);
        return OpenOutcome::Refused;
    }

    // The one accept step: everything but fileName is replaced together.
    image.width = check.dimensions.width;
    image.height = check.dimensions.height;
    image.pixels = std::move(loaded.pixels);
    image.palette = std::move(loaded.palette);
    image.hasPalette = loaded.hasPalette;
    image.source = loaded.source;
    image.paletteSource = loaded.paletteSource;
    return OpenOutcome::Accepted;
}

}  // namespace qtesk::image
