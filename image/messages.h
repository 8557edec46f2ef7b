#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace qtesk::image {

// Every text the program shows lives here, so the desktop program and the command-line tool say
// the same thing.

enum class MessageIcon { None, Stop };

// A warning is shown and the command goes on; a failure ends the command.
enum class MessageSeverity { Failure, Warning };

struct Message {
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageSeverity severity = MessageSeverity::Failure;
    // The system's reason behind a file error. The desktop program shows the text alone; the
    // command-line tool adds the reason after it.
    std::error_code reason;

    // Equal when the user would see the same box.
    bool operator==(const Message& other) const {
        return text == other.text && icon == other.icon && severity == other.severity;
    }
};

namespace messages {

Message ErrorOpeningFile(const std::string& path, std::error_code reason = {});
Message ImageFileTooLarge(const std::string& path);
Message ErrorReadingFile(const std::string& path, std::error_code reason = {});
Message NotEnoughMemory(const std::string& path);
Message PaletteTooShort(const std::string& path);
Message SizesNegative();
Message SizesTooLarge();
Message SizesNotDivisible();
Message SizesDoNotMatch();
Message ErrorWritingFile(const std::string& path, std::error_code reason = {});
Message WouldOverwriteImage(const std::string& path);
Message WouldOverwritePalette(const std::string& path);

// Reasons of our own, carried as the system's are, for what the system has no words for.
std::error_code NotARegularFile();
std::error_code ChangedLengthWhileRead();

}  // namespace messages

// Texts of the command-line tools.
namespace messages::cli {

std::string SplitSummary(std::int64_t tiles, std::int64_t files, const std::string& first,
                         const std::string& last);
Message NoAcceptedSizes(std::int64_t fileLength);
std::string PreviewSummary(std::int32_t width, std::int32_t height, const std::string& path);
Message NothingToPreview();
Message PreviewTooLarge(const std::string& path);
Message ErrorWritingOutput(std::error_code reason);
std::string SizeRefusalDetail(std::int64_t width, std::int64_t height, std::int64_t fileLength);
std::string PaletteNote(const std::string& usedFile, const std::vector<std::string>& lookedFor);
Message WouldClobber(const std::string& path);
Message TilesOfAnotherImage(const std::string& path, const std::string& otherImage);
Message ForImage(const std::string& imagePath, Message message);
std::string BatchSummary(std::int64_t split, std::int64_t images);
Message SizesTooSmall();
Message TileWrongSize(const std::string& path, std::int64_t length);
Message PaletteCopyWrongSize(const std::string& path, std::int64_t length);
Message PaletteCopiesDiffer(const std::string& firstOdd);
Message NoPaletteName(const std::string& imagePath);
Message WouldOverwriteTile(const std::string& path);
std::string JoinSummary(std::int64_t tiles, std::int32_t width, std::int32_t height,
                        const std::string& image, const std::string& palette);
Message EmptyBase();
Message EmptyPalette();
Message StalePalette(const std::string& palettePath);
Message EmptyOutput();
Message PaletteOverImage(const std::string& palettePath);
// given is the number as the user typed it; count is the number of tiles.
Message NoSuchTile(const std::string& given, std::int64_t count);
// newest is the newest of the palette copies taken; several when more than one was.
Message PaletteCopiesOlderThanTiles(const std::string& newest, bool several);
Message PaletteCannotBeOpened(const std::string& path, std::error_code reason);
Message StalePaletteCopies(std::int64_t count, const std::string& first, const std::string& last);
Message WouldOverwriteRunImage(const std::string& path, const std::string& image);
Message WouldOverwriteRunPalette(const std::string& path, const std::string& palette,
                                 const std::string& image);

}  // namespace messages::cli

// Texts of the desktop program.
namespace messages::desktop {

Message SplitNotice();
// Filter lists of the file dialogs: "label|pattern|...||".
std::string OpenFilter();
std::string SaveFilter();

}  // namespace messages::desktop

}  // namespace qtesk::image
