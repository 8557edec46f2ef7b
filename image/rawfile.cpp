#include "image/rawfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qtesk::image {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code Descriptor::Close() {
    if (fd < 0) {
        return {};
    }
    return ::close(std::exchange(fd, -1)) == 0 ? std::error_code() : LastError();
}

namespace {

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

// The one loop around a call that a signal can interrupt before it has done anything.
template <typename Call>
auto RetryInterrupted(Call call) {
    for (;;) {
        const auto got = call();
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// The file stays open as long as this lives.
struct OpenedForReading {
    Descriptor file;
    std::int64_t length = 0;
    FileIdentity identity;
};

Result<OpenedForReading> OpenForReading(const std::string& path) {
    // O_NONBLOCK so that a named pipe cannot hang the open, O_NOCTTY so that a terminal given
    // by mistake is not taken as ours; neither changes anything for regular files.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return Refused(Why::CannotOpen, path, LastError());
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return Refused(Why::CannotOpen, path, LastError());
    }
    // A folder, a pipe or a device opens for reading, but is no image file.
    if (!S_ISREG(info.st_mode)) {
        return Refused(Why::CannotOpen, path,
                       S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                             : NotARegularFile());
    }
    return OpenedForReading{std::move(file), static_cast<std::int64_t>(info.st_size),
                            IdentityOf(info)};
}

// An open for reading of a file that must fit a 32-bit count.
Result<OpenedForReading> OpenMeasured(const std::string& path) {
    Result<OpenedForReading> opened = OpenForReading(path);
    if (opened.Ok() && opened.Value().length > MAX_FILE_BYTES) {
        return Refused(Why::TooLarge, path, std::make_error_code(std::errc::file_too_large));
    }
    return opened;
}

// One read from the caller's view; the kernel hands out at most about 2 GiB per call. From the
// file's position on, or, given an offset, from there with the position left alone.
std::error_code ReadExactly(int fd, std::uint8_t* into, std::size_t count,
                            std::optional<off_t> offset = std::nullopt) {
    while (count > 0) {
        const ssize_t got = RetryInterrupted(
            [&] { return offset ? ::pread(fd, into, count, *offset) : ::read(fd, into, count); });
        if (got < 0) {
            return LastError();
        }
        if (got == 0) {
            // The file got shorter since it was measured.
            return ChangedLengthWhileRead();
        }
        into += got;
        count -= static_cast<std::size_t>(got);
        if (offset) {
            *offset += got;
        }
    }
    return {};
}

// Parts below this are not worth a thread.
constexpr std::size_t PART_BYTES = std::size_t{16} << 20;
constexpr std::size_t MOST_PARTS = 8;

std::size_t PartsOf(std::size_t count) {
    return std::clamp<std::size_t>(
        count / PART_BYTES, 1,
        std::min<std::size_t>(MOST_PARTS, std::thread::hardware_concurrency()));
}

// Reads the buffer's parts side by side; the first part's failure in file order is the one told.
std::error_code ReadInParts(int fd, std::uint8_t* into, std::size_t count) {
    const std::size_t parts = PartsOf(count);
    if (parts <= 1) {
        return ReadExactly(fd, into, count);
    }
    // Whole pages to each part, so that no two threads fault in the same page.
    const std::size_t part = (count / parts + 4095) & ~std::size_t{4095};
    std::vector<std::error_code> errors(parts);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t from = std::min(count, i * part);
        const std::size_t length = std::min(count - from, part);
        auto read = [=, &errors] {
            errors[i] = ReadExactly(fd, into + from, length, static_cast<off_t>(from));
        };
        try {
            readers.emplace_back(read);
        } catch (const std::system_error&) {
            read();  // no thread to be had: read this part here
        }
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const std::error_code& error : errors) {
        if (error) {
            return error;
        }
    }
    return {};
}

Result<FileContent> ReadOpened(const std::string& path, OpenedForReading& opened, std::size_t count,
                               bool inParts = false) {
    FileContent content{{}, opened.length, opened.identity};
    // Pages made by the kernel on one thread would cost more than the reading itself; read side
    // by side, each thread makes its own part's pages as it reads into them.
    const bool sideBySide = inParts && PartsOf(count) > 1;
    try {
        content.bytes = ByteBuffer(
            count, sideBySide ? ByteBuffer::Pages::OnFirstTouch : ByteBuffer::Pages::AtOnce);
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, path, std::make_error_code(std::errc::not_enough_memory));
    }
    const int fd = opened.file.Get();
    if (const std::error_code error = sideBySide ? ReadInParts(fd, content.bytes.data(), count)
                                                 : ReadExactly(fd, content.bytes.data(), count)) {
        return Refused(Why::CannotRead, path, error);
    }
    return content;
}

Result<FileContent> ReadWhole(const std::string& path, bool inParts) {
    Result<OpenedForReading> opened = OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return ReadOpened(path, opened.Value(), static_cast<std::size_t>(opened.Value().length),
                      inParts);
}

}  // namespace

Result<FileContent> ReadWholeFile(const std::string& path) {
    return ReadWhole(path, false);
}

Result<FileContent> ReadWholeFileInParts(const std::string& path) {
    return ReadWhole(path, true);
}

Result<FileContent> ReadFileStart(const std::string& path, std::size_t limit) {
    Result<OpenedForReading> opened = OpenForReading(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return ReadOpened(path, opened.Value(),
                      static_cast<std::size_t>(std::min<std::uint64_t>(
                          static_cast<std::uint64_t>(opened.Value().length), limit)));
}

Result<std::int64_t> MeasureFile(const std::string& path) {
    const Result<OpenedForReading> opened = OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return opened.Value().length;
}

Result<ImageStream> ImageStream::Open(const std::string& path) {
    Result<OpenedForReading> opened = OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    ImageStream stream;
    stream.path = path;
    stream.length = opened.Value().length;
    stream.identity = opened.Value().identity;
    stream.file = std::move(opened.Value().file);
    // Read once from start to end: the kernel may read ahead of us.
    ::posix_fadvise(stream.file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return stream;
}

Result<> ImageStream::ReadNext(std::span<std::uint8_t> into) {
    if (!file.IsOpen()) {
        return Refused(Why::CannotRead, path, std::make_error_code(std::errc::bad_file_descriptor));
    }
    if (const std::error_code error = ReadExactly(file.Get(), into.data(), into.size())) {
        return Refused(Why::CannotRead, path, error);
    }
    return Done{};
}

Result<> ImageStream::CheckLength() const {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return Refused(Why::CannotRead, path, LastError());
    }
    if (static_cast<std::int64_t>(info.st_size) != length) {
        return Refused(Why::CannotRead, path, ChangedLengthWhileRead());
    }
    return Done{};
}

ProtectedFiles ProtectedFilesOf(const LoadedImage& image) {
    return {image.source, image.paletteSource, {}};
}

FileIdentity RegularFileAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return IdentityOf(info);
}

namespace {

std::optional<Refusal> ProtectionOf(const FileIdentity& identity,
                                    const ProtectedFiles& protectedFiles, const std::string& path) {
    if (protectedFiles.image.known && identity == protectedFiles.image) {
        return Refused(Why::IsTheImage, path);
    }
    if (protectedFiles.palette.known && identity == protectedFiles.palette) {
        return Refused(Why::IsThePalette, path);
    }
    for (const RunInput& input : protectedFiles.run) {
        if (input.identity.known && identity == input.identity) {
            Refusal refusal =
                Refused(input.palette.empty() ? Why::IsARunImage : Why::IsARunPalette, path);
            refusal.other = input.palette.empty() ? input.image : input.palette;
            refusal.image = input.image;
            return refusal;
        }
    }
    return std::nullopt;
}

}  // namespace

Refusal OutputFile::Failed(std::error_code error) const {
    return Refused(Why::CannotWrite, shown, error);
}

void OutputFile::Reset(const std::string& path, const std::string& shownAs) {
    file = Descriptor();
    name = path;
    created = false;
    shown = shownAs;
    oldLength = 0;
    written = 0;
}

Result<struct stat> OutputFile::Unprotected(const ProtectedFiles& protectedFiles) const {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return Failed(LastError());
    }
    if (std::optional<Refusal> refused = ProtectionOf(IdentityOf(info), protectedFiles, name)) {
        return *refused;
    }
    return info;
}

Result<> OutputFile::Open(const std::string& path, const ProtectedFiles& protectedFiles) {
    Reset(path, path);
    // Opened without O_TRUNC so that a protected file can be recognised before it is touched.
    file = Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.IsOpen()) {
        return Failed(LastError());
    }
    const Result<struct stat> info = Unprotected(protectedFiles);
    if (!info.Ok()) {
        return info.Failure();
    }
    // Emptying first would free the old blocks only to take them again: a re-split into the
    // same folder writes over the old tiles in place instead.
    oldLength = static_cast<std::uint64_t>(info.Value().st_size);
    return Done{};
}

Result<> OutputFile::OpenOwn(const std::string& path, const ProtectedFiles& protectedFiles,
                             bool& existing) {
    Reset(path, path);
    // One open for each name in the common cases: a first split's names are free, a re-split's
    // are taken by plain files.
    if (!existing) {
        Result<> made = MakeNew();
        if (made.Ok() || made.Failure().reason != std::errc::file_exists) {
            return made;
        }
        existing = true;
    }
    // O_NONBLOCK: a pipe must not hold the open until a reader comes; O_NOCTTY: nor may a
    // terminal at the name become ours.
    file =
        Descriptor(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        switch (errno) {
            case ENOENT:
                existing = false;
                return MakeNew();
            case ELOOP:  // the name is a symbolic link
                return ReplaceLink(protectedFiles);
            case ENXIO:  // a pipe without a reader, a socket, a device without its driver
                return Failed(NotARegularFile());
            default:
                return Failed(LastError());
        }
    }
    const Result<struct stat> info = Unprotected(protectedFiles);
    if (!info.Ok()) {
        return info.Failure();
    }
    if (!S_ISREG(info.Value().st_mode)) {
        return Failed(NotARegularFile());
    }
    if (info.Value().st_nlink > 1) {
        return ReplaceShared();
    }
    oldLength = static_cast<std::uint64_t>(info.Value().st_size);
    return Done{};
}

Result<> OutputFile::MakeNew() {
    file = Descriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.IsOpen()) {
        return Failed(LastError());
    }
    created = true;
    return Done{};
}

Result<> OutputFile::ReplaceLink(const ProtectedFiles& protectedFiles) {
    // What the link leads to decides: a protected file or one that is no regular file refuses
    // the name; a regular file, or none, stays as it is while the name gets a file of its own.
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        if (std::optional<Refusal> refused = ProtectionOf(IdentityOf(info), protectedFiles, name)) {
            return *refused;
        }
        if (!S_ISREG(info.st_mode)) {
            return Failed(NotARegularFile());
        }
    }
    if (::unlink(name.c_str()) != 0) {
        return Failed(LastError());
    }
    return MakeNew();
}

Result<> OutputFile::ReplaceShared() {
    file = Descriptor();
    if (::unlink(name.c_str()) != 0) {
        return Failed(LastError());
    }
    return MakeNew();
}

Result<> OutputFile::Create(const std::string& path, const std::string& shownAs) {
    Reset(path, shownAs);
    return MakeNew();
}

Result<> OutputFile::Write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* from = bytes.data();
    std::size_t count = bytes.size();
    while (count > 0) {
        const ssize_t put = RetryInterrupted([&] { return ::write(file.Get(), from, count); });
        if (put < 0) {
            return Failed(LastError());
        }
        if (put == 0) {
            return Failed(std::make_error_code(std::errc::no_space_on_device));
        }
        from += put;
        count -= static_cast<std::size_t>(put);
        written += static_cast<std::uint64_t>(put);
    }
    return Done{};
}

Result<> OutputFile::Close() {
    if (oldLength > written && ::ftruncate(file.Get(), static_cast<off_t>(written)) != 0) {
        const std::error_code error = LastError();
        file = Descriptor();
        return Failed(error);
    }
    if (const std::error_code error = file.Close()) {
        return Failed(error);
    }
    return Done{};
}

void OutputFile::TakeModeAndOwner(const struct stat& old) {
    // Only the owner's and group's of the old file; a user who may not give the file away may
    // still give it a group of their own. Neither failure is the write's.
    if (::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int groupOnly =
            ::fchown(file.Get(), static_cast<uid_t>(-1), old.st_gid);
    }
    [[maybe_unused]] const int mode = ::fchmod(file.Get(), old.st_mode & 0777);
}

void OutputFile::Discard() {
    file = Descriptor();
    if (created) {
        ::unlink(name.c_str());
        created = false;
    }
}

Result<> WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                        const ProtectedFiles& protectedFiles) {
    OutputFile output;
    if (Result<> opened = output.Open(path, protectedFiles); !opened.Ok()) {
        return opened;
    }
    if (Result<> put = output.Write(bytes); !put.Ok()) {
        return put;
    }
    return output.Close();
}

}  // namespace qtesk::image
