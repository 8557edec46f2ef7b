#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "image/loadedimage.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::image {

// Image lengths are counted in 32 bits: a longer file is refused before anything is read.
inline constexpr std::int64_t MAX_FILE_BYTES = std::numeric_limits<std::int32_t>::max();

// A file's bytes as read, with what the open found.
struct FileContent {
    ByteBuffer bytes;
    // The file's own length, which can exceed the bytes read by ReadFileStart.
    std::int64_t length = 0;
    FileIdentity identity;
};

// The one owner of an open file: closed with this.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    // Closing can be where a write turns out to have failed (full disk on a network share).
    std::error_code Close();

private:
    int fd = -1;
};

// The system's reason for the call that has just failed, from errno: the one place errno
// becomes an error_code.
std::error_code LastError();

// A regular file open to be read. Every file the programs read is opened so: without waiting on
// a fifo or a device, never becoming a controlling terminal, closed across an exec, and refused
// at once when it is not a regular file. Failures name the path.
class InputFile {
public:
    // Refused: CannotOpen, with is_a_directory or NotARegularFile for what is no regular file.
    static Result<InputFile> Open(const std::string& path);
    // The same for a file whose length must fit a 32-bit count: TooLarge otherwise.
    static Result<InputFile> OpenMeasured(const std::string& path);

    const std::string& Path() const { return path; }
    std::int64_t Length() const { return length; }
    const FileIdentity& Identity() const { return identity; }

    // Fills the bytes from where the file stands; a file that ends before them got shorter.
    Result<> ReadExactly(std::span<std::uint8_t> into);
    // The same from the offset, where the file stands left alone.
    Result<> ReadExactlyAt(std::span<std::uint8_t> into, std::int64_t offset) const;
    // What one read gives from where the file stands: 0 at its end.
    Result<std::size_t> ReadSome(std::span<std::uint8_t> into);
    // The file still has the length it was opened with.
    Result<> CheckLength() const;
    // The file is read once from start to end: the kernel may read ahead.
    void ReadInOrder() const;

private:
    Descriptor file;
    std::string path;
    std::int64_t length = 0;
    FileIdentity identity;
};

// Opens a regular file for reading only and reads it whole into a buffer of exactly its length;
// the file is closed again before this returns. Refused: CannotOpen, TooLarge, OutOfMemory,
// CannotRead, each naming the path.
Result<FileContent> ReadWholeFile(const std::string& path);

// ReadWholeFile with a large file read in parts side by side, each part by a thread of its own
// (pread), so that copying out of the page cache is not one core's work. The same results and
// reasons; a file that got shorter is found by the part that reaches its end early.
Result<FileContent> ReadWholeFileInParts(const std::string& path);

// Reads no more than the first limit bytes with one read, whatever the file's length.
Result<FileContent> ReadFileStart(const std::string& path, std::size_t limit);

// A file that must hold exactly length bytes (a tile, a palette copy): one of another length is
// refused as wrongLength with its length as the number, and never read whole.
Result<FileContent> ReadExactLength(const std::string& path, std::size_t length, Why wrongLength);
// The same into the caller's bytes, as many as they are; gives the file read.
Result<FileIdentity> ReadExactLengthInto(const std::string& path, std::span<std::uint8_t> into,
                                         Why wrongLength);

// Opens the file as ReadWholeFile would, but only measures it.
Result<std::int64_t> MeasureFile(const std::string& path);

// An image file kept open and read a part at a time from its start, so that no more than a part
// is ever held. Opened as ReadWholeFile opens it, and measured then.
class ImageStream {
public:
    static Result<ImageStream> Open(const std::string& path);

    std::int64_t Length() const { return file ? file->Length() : 0; }
    FileIdentity Identity() const { return file ? file->Identity() : FileIdentity{}; }

    // Fills the bytes with the file's next ones; a file that ends before them has got shorter.
    Result<> ReadNext(std::span<std::uint8_t> into);
    // Once everything is read: the file still has the length it was opened with.
    Result<> CheckLength() const;

private:
    std::optional<InputFile> file;
};

// Another file that a run of several images reads: one of its images, or an image's palette.
struct RunInput {
    FileIdentity identity;
    std::string image;    // the image's path as given
    std::string palette;  // the palette's path; empty when the file is the image itself
};

// The files a split reads from, which nothing it writes may replace.
struct ProtectedFiles {
    FileIdentity image;
    FileIdentity palette;
    std::vector<RunInput> run;
};

ProtectedFiles ProtectedFilesOf(const LoadedImage& image);

// The regular file the path leads to, links followed; unknown when there is none.
FileIdentity RegularFileAt(const std::string& path);

// A file written from its start. Opening refuses a protected file before anything of it changes.
// Every failure names the file written.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or opens the one of that name to be written over from its start.
    Result<> Open(const std::string& path, const ProtectedFiles& protectedFiles);
    // Opens the name's own file: a plain file of one link is written over in place; a name that
    // is a symbolic link or shares its file with another name (a hard link) is given a new file,
    // and the other file stays as it was. Anything but a regular file there, or behind the link,
    // is refused. existing says which to try first, and learns from the answer: the names of a
    // first split are free, those of a re-split taken.
    Result<> OpenOwn(const std::string& path, const ProtectedFiles& protectedFiles, bool& existing);
    // Makes a new file, failing with the reason file_exists when the name is taken. Its
    // failures name shownAs, the file it is to become.
    Result<> Create(const std::string& path, const std::string& shownAs);
    Result<> Write(std::span<const std::uint8_t> bytes);
    // Cuts off what is left of an older, longer file, then closes. Closing can be where a write
    // turns out to have failed (full disk on a network share).
    Result<> Close();
    // Gives the file the permission bits of old, and its owner and group where the system lets us.
    void TakeModeAndOwner(const struct stat& old);
    // Closes, and removes the file again when this made it: a file that could not be filled is
    // not left behind.
    void Discard();

private:
    Refusal Failed(std::error_code error) const;
    void Reset(const std::string& path, const std::string& shownAs);
    // What the open file is, unless it is one of the protected files.
    Result<struct stat> Unprotected(const ProtectedFiles& protectedFiles) const;
    Result<> MakeNew();
    Result<> ReplaceLink(const ProtectedFiles& protectedFiles);
    Result<> ReplaceShared();

    Descriptor file;
    std::string name;
    bool created = false;
    std::string shown;
    std::uint64_t oldLength = 0;
    std::uint64_t written = 0;
};

// What a name is now, links followed for the file behind one.
struct FileStatus {
    bool exists = false;     // the name is there, even as a link to nothing
    bool isLink = false;     // a symbolic link
    bool leadsTo = false;    // there is a file behind it (the name's own, or the link's)
    bool regular = false;    // ... and it is a regular file
    bool folder = false;     // ... or a folder
    FileIdentity identity;   // of the file behind it
    std::int64_t links = 0;  // the names that file has
};
FileStatus StatusOf(const std::string& path);

// The folder that holds the path's last name, with its slash; "." for a plain name.
std::string FolderPath(const std::string& path);

// The identity of the folder that holds the path's last name (".", "/" included), links
// followed; unknown when it cannot be looked at.
FileIdentity FolderOf(const std::string& path);

// The path with every link and "." or ".." resolved, of a file that exists; none otherwise.
std::optional<std::string> RealPath(const std::string& path);

// A name in a folder as the listing tells it, without a look at the file itself.
struct FolderEntry {
    enum class Kind { Regular, Other, Unknown };
    std::string name;
    Kind kind = Kind::Unknown;  // Other: a link, a folder, a fifo, a device
    std::uint64_t inode = 0;
};

// The entries of a folder, "." and ".." left out; none when it cannot be listed whole.
std::optional<std::vector<FolderEntry>> EntriesInFolder(const std::string& folder);
// Their names.
std::optional<std::vector<std::string>> NamesInFolder(const std::string& folder);

// When the file at the path was last changed; none when there is none.
std::optional<struct timespec> ModifiedAt(const std::string& path);

// Removes the name; a name that is not there is no failure.
Result<> RemoveFile(const std::string& path);

// A file that takes a name only once it is whole: written under a spare name beside what the
// name leads to, with the mode, owner and group of the file it replaces, and renamed into place
// by Commit, so that a reader sees the old file or the new one, never a part. Until then, and on
// any failure, the spare is removed again. A link keeps leading to the file it names, which is
// the one replaced. Only a regular file, or nothing, can be replaced: a rename over a folder, a
// device or a fifo would swap the node itself.
class Replacement {
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // What a name that is a symbolic link gets: the file it leads to replaced, as an editor
    // saves through it, or a file of its own in the link's place, the other file left as it is.
    enum class AtALink { WriteThrough, OwnFile };

    // Failures name shownAs. With newOnly the name must not be taken (NameTaken), now nor when
    // the file is put in place.
    Result<> Begin(const std::string& path, const std::string& shownAs, AtALink atALink,
                   bool newOnly = false);
    // What the name leads to: the file that is replaced.
    const std::string& Target() const { return target; }

    Result<> Write(std::span<const std::uint8_t> bytes);
    // Closes the spare, which must then be whole; a later Commit only renames.
    Result<> Finish();
    // The spare takes the name: Finish first when it has not been.
    Result<> Commit();

private:
    void Abandon();

    OutputFile file;
    std::string spare;  // empty once committed
    std::string target;
    std::string shown;
    bool newOnly = false;
    bool finished = false;
};

// Writes the bytes whole under the path through a Replacement, a link at the name given a file
// of its own.
Result<> ReplaceWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                      bool newOnly = false);

struct WholeFile {
    std::string path;
    std::span<const std::uint8_t> bytes;
};
// The same for files that belong together: each is written in full before any takes its name, so
// that a failure while writing (a full disk) leaves every old one as it was.
Result<> ReplaceWholeTogether(std::span<const WholeFile> files, bool newOnly = false);

// The old file at a name kept under a second name beside it while what replaces it is put in
// place, so that a step that fails after the rename can bring it back. Let go, it is removed.
class KeptFile {
public:
    explicit KeptFile(std::string target);
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile();

    // The old file takes its name again; where there was none, the new one is removed.
    void PutBack();

private:
    std::string target;
    bool hadOne = false;
    std::optional<std::string> spare;
};

}  // namespace qtesk::image
