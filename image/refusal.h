#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace qtesk::image {

// Why the core would not, or could not, do what it was asked. The core has no words: each front
// end says a refusal in its own, in one file of its own.
enum class Why {
    // Reading
    CannotOpen,   // path, reason
    TooLarge,     // path: longer than a 32-bit count
    CannotRead,   // path, reason
    OutOfMemory,  // path: the file whose bytes would not fit

    // An image's palette; the open goes on without it
    PaletteTooShort,    // path
    PalettePassedOver,  // path, reason: there, but it cannot be opened

    // The dimensions of an image
    SizesNegative,
    SizesTooLarge,
    SizesNotDivisible,
    SizesDoNotMatch,
    SizesTooSmall,  // a join's: a side under one tile

    // Writing
    CannotWrite,         // path, reason
    IsTheImage,          // path: the image being split
    IsThePalette,        // path: the palette of the image being split
    IsARunImage,         // path, other: another image of the same run
    IsARunPalette,       // path, other: the palette, image: whose palette it is
    NameTaken,           // path: a new file was to be made there
    TileOfAnotherImage,  // path, other: the image whose tile was written there in this run

    // Joining
    TileWrongLength,         // path, number: its length
    PaletteCopyWrongLength,  // path, number: its length
    IsATile,                 // path: one of the tiles being joined
    PaletteOverImage,        // path: the palette's name would take the image's place
    NoSuchTile,              // number: the tile asked for, count: how many there are

    // A join's palette; the join goes on
    PaletteCopiesDiffer,          // path: the first copy missing or unlike the others
    NoPaletteName,                // path: the image, too short a name to have a palette beside
    StalePalette,                 // path: a palette from before, left beside the new image
    PaletteCopiesOlderThanTiles,  // path: the newest copy taken, count: copies taken

    // Drawing the preview
    NothingToDraw,    // the image has no pixels
    PictureTooLarge,  // path: the picture, which would not fit in memory

    // A split without a palette; the split goes on
    StalePaletteCopies,  // path: the first copy, other: the last, count: how many
};

// A refusal with what it is about. Which fields a kind fills is said beside the kind above. A
// warning is told in the same shape: a refusal the command goes on after.
struct Refusal {
    Why kind = Why::CannotOpen;
    std::string path;
    // The system's reason, or one of ours (NotARegularFile below) where it has none.
    std::error_code reason;
    std::string other;
    std::string image;
    std::int64_t number = 0;
    std::int64_t count = 0;

    bool operator==(const Refusal&) const = default;
};

inline Refusal Refused(Why kind, std::string path = {}, std::error_code reason = {}) {
    return {kind, std::move(path), reason};
}

// Reasons of our own, carried as the system's are, for what the system has no words for.
std::error_code NotARegularFile();
std::error_code ChangedLengthWhileRead();

}  // namespace qtesk::image
