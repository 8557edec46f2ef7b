/*
 * Builds the texts shown to the user, as Message values or plain strings, from paths and numbers
 * the caller passes in. Failures go through Plain or Stop, which differ only in the icon; warnings
 * are written out in braces with no icon, so the severity has to be given there. Nothing here
 * prints, opens a file or checks a size: the caller has already decided which case holds. The only
 * shared state is one error category, which lets two conditions without a system code travel as a
 * std::error_code beside the real ones.
 */
#include "image/messages.h"

namespace qtesk::image {

namespace messages {
namespace {

// An empty reason means no system error lies behind the message. The severity is Failure even
// though no icon is shown, so the icon must not be used to tell failures from warnings.
Message Plain(std::string text, std::error_code reason = {}) {
    return {std::move(text), MessageIcon::None, MessageSeverity::Failure, reason};
}
Message Stop(std::string text, std::error_code reason = {}) {
    return {std::move(text), MessageIcon::Stop, MessageSeverity::Failure, reason};
}

}  // namespace

Message ErrorOpeningFile(const std::string& path, std::error_code reason) {
    return Plain("Error opening file " + path, reason);
}

Message ImageFileTooLarge(const std::string& path) {
    return Stop("Image file is too large: " + path);
}

Message ErrorReadingFile(const std::string& path, std::error_code reason) {
    return Stop("Error reading file " + path, reason);
}

Message NotEnoughMemory(const std::string& path) {
    return Stop("Not enough memory to open " + path);
}

// A warning, so the command goes on without this palette. The braces leave out the reason, which
// stays an empty error_code.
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
    return Stop("Error writing file " + path, reason);
}

// Begins like ErrorWritingFile but carries no reason code: the text itself says why the write was
// refused.
Message WouldOverwriteImage(const std::string& path) {
    return Stop("Error writing file " + path + ": it is the image being split");
}

Message WouldOverwritePalette(const std::string& path) {
    return Stop("Error writing file " + path + ": it is the palette of the image being split");
}

namespace {

// Numbering starts at 1 because an error_code with value 0 counts as no error, and a test such as
// "if (error)" would then pass over the failure.
enum class OwnReason { NotARegularFile = 1, ChangedLengthWhileRead };

// A category of its own keeps these numbers apart from errno values: code 1 here is not equal to
// code 1 of the generic category.
class OwnReasons : public std::error_category {
public:
    const char* name() const noexcept override { return "qtesk"; }
    std::string message(int code) const override {
        // There is no default, so a compiler can warn when a new enumerator has no text. A number
        // outside the enum falls through to the last return.
        switch (static_cast<OwnReason>(code)) {
            case OwnReason::NotARegularFile:
                return "it is not a regular file";
            case OwnReason::ChangedLengthWhileRead:
                return "it changed length while it was read";
        }
        return "unknown reason";
    }
};

std::error_code Own(OwnReason reason) {
    // An error_code keeps a pointer to its category and compares categories by address. The object
    // must therefore outlive each code made from it and be the same one on each call, which a
    // static local gives.
    static const OwnReasons category;
    return {static_cast<int>(reason), category};
}

}  // namespace

std::error_code NotARegularFile() {
    return Own(OwnReason::NotARegularFile);
}

// Serves both ways of noticing the change: a read that meets the end of the file too early, and a
// later size check that finds another length.
std::error_code ChangedLengthWhileRead() {
    return Own(OwnReason::ChangedLengthWhileRead);
}

}  // namespace messages

namespace messages::cli {

// The names are used only as far as files reaches: none for 0, first alone for 1, both for more.
// With 4 tiles, 5 files, "a" and "e" the result is "Wrote 4 tiles in 5 files: a to e"; with no
// files it stops after "0 files".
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

// A failure rather than a warning, so an image without pixels ends the command.
Message NothingToPreview() {
    return Stop("The image has no pixels, so there is no preview to write");
}

Message PreviewTooLarge(const std::string& path) {
    return Stop("Not enough memory to draw the preview " + path);
}

Message ErrorWritingOutput(std::error_code reason) {
    return Stop("Error writing the standard output", reason);
}

// The product is given as bytes, one for each pixel, and is formed in 64 bits, so the caller must
// pass sizes whose product fits. For 128, 64 and 8000 it reads "(128 x 64 = 8192 bytes, the file
// has 8000; ...)".
std::string SizeRefusalDetail(std::int64_t width, std::int64_t height, std::int64_t fileLength) {
    return "(" + std::to_string(width) + " x " + std::to_string(height) + " = " +
           std::to_string(width * height) + " bytes, the file has " + std::to_string(fileLength) +
           "; --sizes lists the sizes that fit)";
}

// An empty usedFile means no palette was used, and only then does lookedFor matter. If that is
// empty too, the note is just "no palette".
std::string PaletteNote(const std::string& usedFile, const std::vector<std::string>& lookedFor) {
    if (!usedFile.empty()) {
        return "with palette copies of " + usedFile;
    }
    std::string names;
    for (std::size_t i = 0; i < lookedFor.size(); ++i) {
        // The first name is tested before the last, so a single name gets no separator. Two names
        // give "a or b", three give "a, b or c".
        names += (i == 0 ? "" : i + 1 == lookedFor.size() ? " or " : ", ") + lookedFor[i];
    }
    return names.empty() ? "no palette" : "no palette: no usable " + names;
}

Message WouldClobber(const std::string& path) {
    return Stop("Error writing file " + path + ": it exists, and --no-clobber is given");
}

Message TilesOfAnotherImage(const std::string& path, const std::string& otherImage) {
    return Stop("Error writing file " + path + ": a tile of " + otherImage +
                " was written there in this run");
}

// Works on its own copy and changes only the text; icon, severity and reason pass through, so a
// warning stays a warning. A second call would add a second prefix.
Message ForImage(const std::string& imagePath, Message message) {
    message.text = imagePath + ": " + message.text;
    return message;
}

std::string BatchSummary(std::int64_t split, std::int64_t images) {
    return "Split " + std::to_string(split) + " of " + std::to_string(images) + " images";
}

Message SizesTooSmall() {
    return Stop("Sizes must be at least 64");
}

// The expected length is fixed in the text and not passed in, so it must be changed together with
// the check that leads here.
Message TileWrongSize(const std::string& path, std::int64_t length) {
    return Stop("Tile file " + path + " holds " + std::to_string(length) + " bytes, not 4096");
}

Message PaletteCopyWrongSize(const std::string& path, std::int64_t length) {
    return Stop("Palette file " + path + " holds " + std::to_string(length) + " bytes, not 768");
}

// Names one odd copy, though others may differ too. The N in the text is literal and stands for
// the number the user would type.
Message PaletteCopiesDiffer(const std::string& firstOdd) {
    return {"The tiles' palette copies are not all alike (" + firstOdd +
                " is missing or differs), so no palette is written; --palette-from N takes "
                "tile N's",
            MessageIcon::None, MessageSeverity::Warning};
}

Message NoPaletteName(const std::string& imagePath) {
    return {"The image name " + imagePath + " is too short to name a palette beside it",
            MessageIcon::None, MessageSeverity::Warning};
}

Message WouldOverwriteTile(const std::string& path) {
    return Stop("Error writing file " + path + ": it is one of the tiles being joined");
}

// An empty palette name means none was written and gives ", no palette". For 4 tiles, 128 by 128,
// "a.raw" and "a.pal" the result is "Joined 4 tiles into a.raw (128 x 128), palette a.pal".
std::string JoinSummary(std::int64_t tiles, std::int32_t width, std::int32_t height,
                        const std::string& image, const std::string& palette) {
    return "Joined " + std::to_string(tiles) + (tiles == 1 ? " tile" : " tiles") + " into " +
           image + " (" + std::to_string(width) + " x " + std::to_string(height) + ")" +
           (palette.empty() ? ", no palette" : ", palette " + palette);
}

Message EmptyPalette() {
    return Stop("the palette file's name must not be empty");
}

Message StalePalette(const std::string& palettePath) {
    return {"The tiles have no palette, but " + palettePath +
                " lies beside the image from before; it is left as it is",
            MessageIcon::None, MessageSeverity::Warning};
}

// Unlike ErrorOpeningFile this is a warning: the command can go on without a palette. The reason
// is still carried for output that shows it.
Message PaletteCannotBeOpened(const std::string& path, std::error_code reason) {
    return {"Palette file " + path + " cannot be opened and is not used", MessageIcon::None,
            MessageSeverity::Warning, reason};
}

// For a count of 1 only first is read; otherwise first and last mark the ends of the range, as in
// "3 old palette copies lie beside them, a to c".
Message StalePaletteCopies(std::int64_t count, const std::string& first, const std::string& last) {
    const std::string text =
        count == 1 ? "an old palette copy lies beside them, " + first + "; it is left as it is"
                   : std::to_string(count) + " old palette copies lie beside them, " + first +
                         " to " + last + "; they are left as they are";
    return {"The tiles have no palette, but " + text, MessageIcon::None, MessageSeverity::Warning};
}

Message WouldOverwriteRunImage(const std::string& path, const std::string& image) {
    return Stop("Error writing file " + path + ": it is " + image + ", an image of this run");
}

Message WouldOverwriteRunPalette(const std::string& path, const std::string& palette,
                                 const std::string& image) {
    return Stop("Error writing file " + path + ": it is " + palette + ", the palette of " + image +
                " in this run");
}

Message EmptyBase() {
    return Stop("the base path must not be empty");
}

Message EmptyOutput() {
    return Stop("the image's name must not be empty");
}

Message PaletteOverImage(const std::string& palettePath) {
    return Stop("Error writing file " + palettePath +
                ": the palette would be written over the image");
}

// Tiles are numbered from 0, so a count of 4 gives "0 to 3". The count must be at least 1 for the
// range to make sense.
Message NoSuchTile(const std::string& given, std::int64_t count) {
    return Stop("there is no tile " + given +
                (count == 1 ? "; the only tile is 0"
                            : "; the tiles are 0 to " + std::to_string(count - 1)));
}

// Naming the newest copy is enough: if even that one is older than every tile, the others are as
// well. The palette is written regardless, hence a warning.
Message PaletteCopiesOlderThanTiles(const std::string& newest, bool several) {
    return {(several ? "The palette copies are older than every tile, even the newest of them, " +
                           newest + ", so they"
                     : "The palette copy " + newest + " is older than every tile, so it") +
                " may be left from an earlier split; the palette is written all the same",
            MessageIcon::None, MessageSeverity::Warning};
}

}  // namespace messages::cli

namespace messages::desktop {

// Plain makes this a Failure despite its polite wording.
Message SplitNotice() {
    return Plain("Please enter the base name");
}

std::string OpenFilter() {
    return "Raw Files (*.raw)|*.raw|All files (*.*)|*.*||";
}

// Has the same patterns in the same order as OpenFilter, so a filter's position means the same in
// both dialogs; only the first label differs.
std::string SaveFilter() {
    return "Base name|*.raw|All files (*.*)|*.*||";
}

}  // namespace messages::desktop

}  // namespace qtesk::image
