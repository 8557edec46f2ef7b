#pragma once

// What a command will read and write, known in full before its first write and judged in one
// place, so that no feature has to find the rules about files again.

#include <string>
#include <vector>

#include "image/loadedimage.h"
#include "image/result.h"

namespace qtesk::image {

// What a file is to the command.
enum class FileRole {
    Image,        // the image read, or the image a join writes
    Palette,      // its palette
    RunImage,     // another image of the same run
    RunPalette,   // another image's palette
    Tile,         // a tile written, or one a join reads
    PaletteCopy,  // a tile's palette copy
    Manifest,     // a manifest read or written
    Given,        // another file named to be read (a join's palette)
    Preview,      // a picture of the image
    Removed,      // a file the command removes
    // The image a join's tiles came from, read from its open file: it may be the image the join
    // replaces, whose old file stays whole until the new one takes the name.
    Reference,
};

struct PlannedRead {
    std::string path;
    FileRole role = FileRole::Image;
    // Known already when the file is open; looked up otherwise.
    FileIdentity identity;
    std::string image;  // the run image a run palette belongs to
};

// How a file is written decides what its name may be.
enum class Writing {
    // The name's own file is written: a link or a second name gets a new file.
    Own,
    // Whatever the name leads to is written over, links followed.
    Through,
    // A whole new file renamed into place, over what a link leads to.
    Replaced,
};

struct PlannedWrite {
    std::string path;
    FileRole role = FileRole::Tile;
    Writing writing = Writing::Own;
};

struct FilePlan {
    std::vector<PlannedRead> reads;
    std::vector<PlannedWrite> writes;
    // Nothing written may be there already (--no-clobber).
    bool newOnly = false;

    void Read(std::string path, FileRole role, FileIdentity identity = {}, std::string image = {});
    // The image as it was opened, and its palette: a palette too short to be used is the user's
    // file all the same.
    void ReadImage(const LoadedImage& image);
    void Write(std::string path, FileRole role, Writing writing);
};

// Refused, naming the first write that breaks a rule: one that is a file read (by identity, so
// that links and second names count: IsTheImage, IsThePalette, IsARunImage, IsARunPalette,
// IsATile, IsAnInput), two that meet (OutputsMeet), one that is a folder, a fifo or a device
// (CannotWrite), one that is there under newOnly (NameTaken, or WouldRemove for a file to be
// removed). Looks, and changes nothing.
Result<> CheckPlan(const FilePlan& plan);

}  // namespace qtesk::image
