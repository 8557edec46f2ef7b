#include "cli/words.h"

namespace qtesk::cli::words {

namespace {

using image::Why;

std::string Number(std::int64_t n) {
    return std::to_string(n);
}

std::string OldPaletteCopies(const image::Refusal& refusal) {
    return refusal.count == 1
               ? "an old palette copy lies beside them, " + refusal.path + "; it is left as it is"
               : Number(refusal.count) + " old palette copies lie beside them, " + refusal.path +
                     " to " + refusal.other + "; they are left as they are";
}

}  // namespace

std::string Of(const image::Refusal& refusal) {
    const std::string& path = refusal.path;
    switch (refusal.kind) {
        case Why::CannotOpen:
            return "Error opening file " + path;
        case Why::TooLarge:
            return "Image file is too large: " + path;
        case Why::CannotRead:
            return "Error reading file " + path;
        case Why::OutOfMemory:
            return "Not enough memory to open " + path;
        case Why::PaletteTooShort:
            return "Palette file " + path + " is shorter than 768 bytes and is not used";
        case Why::PalettePassedOver:
            return "Palette file " + path + " cannot be opened and is not used";
        case Why::SizesNegative:
            return "Sizes must not be negative";
        case Why::SizesTooLarge:
            return "Sizes are too large";
        case Why::SizesNotDivisible:
            return "Sizes are not divisble by 64";
        case Why::SizesDoNotMatch:
            return "Image size, and Image file size, do not match";
        case Why::SizesTooSmall:
            return "Sizes must be at least 64";
        case Why::CannotWrite:
            return "Error writing file " + path;
        case Why::IsTheImage:
            return "Error writing file " + path + ": it is the image being split";
        case Why::IsThePalette:
            return "Error writing file " + path + ": it is the palette of the image being split";
        case Why::IsARunImage:
            return "Error writing file " + path + ": it is " + refusal.other +
                   ", an image of this run";
        case Why::IsARunPalette:
            return "Error writing file " + path + ": it is " + refusal.other + ", the palette of " +
                   refusal.image + " in this run";
        case Why::NameTaken:
            return "Error writing file " + path + ": it exists, and --no-clobber is given";
        case Why::TileOfAnotherImage:
            return "Error writing file " + path + ": a tile of " + refusal.other +
                   " was written there in this run";
        case Why::TileWrongLength:
            return "Tile file " + path + " holds " + Number(refusal.number) + " bytes, not 4096";
        case Why::PaletteCopyWrongLength:
            return "Palette file " + path + " holds " + Number(refusal.number) + " bytes, not 768";
        case Why::IsATile:
            return "Error writing file " + path + ": it is one of the tiles being joined";
        case Why::PaletteOverImage:
            return "Error writing file " + path + ": the palette would be written over the image";
        case Why::NoSuchTile:
            return NoSuchTile(Number(refusal.number), refusal.count);
        case Why::PaletteCopiesDiffer:
            return "The tiles' palette copies are not all alike (" + path +
                   " is missing or differs), so no palette is written; --palette-from N takes "
                   "tile N's";
        case Why::NoPaletteName:
            return "The image name " + path + " is too short to name a palette beside it";
        case Why::StalePalette:
            return "The tiles have no palette, but " + path +
                   " lies beside the image from before; it is left as it is";
        case Why::PaletteCopiesOlderThanTiles:
            return (refusal.count > 1
                        ? "The palette copies are older than every tile, even the newest of "
                          "them, " +
                              path + ", so they"
                        : "The palette copy " + path + " is older than every tile, so it") +
                   " may be left from an earlier split; the palette is written all the same";
        case Why::NothingToDraw:
            return "The image has no pixels, so there is no preview to write";
        case Why::PictureTooLarge:
            return "Not enough memory to draw the preview " + path;
        case Why::StalePaletteCopies:
            return "The tiles have no palette, but " + OldPaletteCopies(refusal);
    }
    return "Error with file " + path;
}

std::string SplitSummary(std::int64_t tiles, std::int64_t files, const std::string& first,
                         const std::string& last) {
    std::string text = "Wrote " + Number(tiles) + (tiles == 1 ? " tile" : " tiles") + " in " +
                       Number(files) + (files == 1 ? " file" : " files");
    if (files > 0) {
        text += ": " + first + (files > 1 ? " to " + last : std::string());
    }
    return text;
}

std::string PaletteNote(const std::string& usedFile, const std::vector<std::string>& lookedFor) {
    if (!usedFile.empty()) {
        return "with palette copies of " + usedFile;
    }
    std::string names;
    for (std::size_t i = 0; i < lookedFor.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == lookedFor.size() ? " or " : ", ") + lookedFor[i];
    }
    return names.empty() ? "no palette" : "no palette: no usable " + names;
}

std::string BatchSummary(std::int64_t split, std::int64_t images) {
    return "Split " + Number(split) + " of " + Number(images) + " images";
}

std::string PreviewSummary(std::int32_t width, std::int32_t height, const std::string& path) {
    return "Wrote the preview of " + Number(width) + " x " + Number(height) + " pixels to " + path;
}

std::string JoinSummary(std::int64_t tiles, std::int32_t width, std::int32_t height,
                        const std::string& image, const std::string& palette) {
    return "Joined " + Number(tiles) + (tiles == 1 ? " tile" : " tiles") + " into " + image + " (" +
           Number(width) + " x " + Number(height) + ")" +
           (palette.empty() ? ", no palette" : ", palette " + palette);
}

std::string NoAcceptedSizes(std::int64_t fileLength) {
    return "No width and height, both multiples of 64, make an image of " + Number(fileLength) +
           " bytes";
}

std::string SizeRefusalDetail(std::int64_t width, std::int64_t height, std::int64_t fileLength) {
    return "(" + Number(width) + " x " + Number(height) + " = " + Number(width * height) +
           " bytes, the file has " + Number(fileLength) + "; --sizes lists the sizes that fit)";
}

std::string ErrorWritingOutput() {
    return "Error writing the standard output";
}

std::string EmptyBase() {
    return "the base path must not be empty";
}

std::string EmptyPalette() {
    return "the palette file's name must not be empty";
}

std::string EmptyOutput() {
    return "the image's name must not be empty";
}

std::string NoSuchTile(const std::string& given, std::int64_t count) {
    return "there is no tile " + given +
           (count == 1 ? "; the only tile is 0" : "; the tiles are 0 to " + Number(count - 1));
}

}  // namespace qtesk::cli::words
