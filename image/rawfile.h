#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <limits>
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

// Opens a regular file for reading only and reads it whole into a buffer of exactly its length;
// the file is closed again before this returns. Refused: CannotOpen, TooLarge, OutOfMemory,
// CannotRead, each naming the path.
Result<FileContent> ReadWholeFile(const std::string& path);

// ReadWholeFile with a large file read in parts side by side, each part by a thread of its own
// (pread), so that copying out of the page cache is not one core's work. The same results and
// reasons; a file that got shorter is found by the part that reaches its end early.
Result<FileContent> ReadWholeFileInParts(const std::string& path);

// The system's reason for the call that has just failed, from errno: the one place errno
// becomes an error_code.
std::error_code LastError();

// Reads no more than the first limit bytes with one read, whatever the file's length.
Result<FileContent> ReadFileStart(const std::string& path, std::size_t limit);

// Opens the file as ReadWholeFile would, but only measures it.
Result<std::int64_t> MeasureFile(const std::string& path);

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

// An image file kept open and read a part at a time from its start, so that no more than a part
// is ever held. Opened as ReadWholeFile opens it, and measured then.
class ImageStream {
public:
    static Result<ImageStream> Open(const std::string& path);

    std::int64_t Length() const { return length; }
    const FileIdentity& Identity() const { return identity; }

    // Fills the bytes with the file's next ones; a file that ends before them has got shorter.
    Result<> ReadNext(std::span<std::uint8_t> into);
    // Once everything is read: the file still has the length it was opened with.
    Result<> CheckLength() const;

private:
    Descriptor file;
    std::string path;
    std::int64_t length = 0;
    FileIdentity identity;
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

// Writes the file to hold exactly these bytes, creating it when it is not there. A protected file
// is left exactly as it was.
Result<> WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                        const ProtectedFiles& protectedFiles);

}  // namespace qtesk::image
