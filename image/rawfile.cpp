#include "image/rawfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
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

}  // namespace

Result<InputFile> InputFile::Open(const std::string& path) {
    // O_NONBLOCK so that a named pipe cannot hang the open, O_NOCTTY so that a terminal given
    // by mistake is not taken as ours; neither changes anything for regular files.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        // A socket, or a device without its driver, does not open at all.
        return Refused(Why::CannotOpen, path, errno == ENXIO ? NotARegularFile() : LastError());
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
    InputFile opened;
    opened.file = std::move(file);
    opened.path = path;
    opened.length = static_cast<std::int64_t>(info.st_size);
    opened.identity = IdentityOf(info);
    return opened;
}

Result<InputFile> InputFile::OpenMeasured(const std::string& path) {
    Result<InputFile> opened = Open(path);
    if (opened.Ok() && opened.Value().Length() > MAX_FILE_BYTES) {
        return Refused(Why::TooLarge, path, std::make_error_code(std::errc::file_too_large));
    }
    return opened;
}

namespace {

// One read from the caller's view; the kernel hands out at most about 2 GiB per call. From the
// file's position on, or, given an offset, from there with the position left alone.
std::error_code ReadAll(int fd, std::uint8_t* into, std::size_t count,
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
std::error_code ReadInParts(const InputFile& file, std::uint8_t* into, std::size_t count) {
    const std::size_t parts = PartsOf(count);
    // Whole pages to each part, so that no two threads fault in the same page.
    const std::size_t part = (count / parts + 4095) & ~std::size_t{4095};
    std::vector<std::error_code> errors(parts);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t from = std::min(count, i * part);
        const std::size_t length = std::min(count - from, part);
        auto read = [=, &file, &errors] {
            const Result<> got =
                file.ReadExactlyAt(std::span(into + from, length), static_cast<std::int64_t>(from));
            errors[i] = got.Ok() ? std::error_code() : got.Failure().reason;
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

Result<FileContent> ReadOpened(InputFile& opened, std::size_t count, bool inParts = false) {
    FileContent content{{}, opened.Length(), opened.Identity()};
    // Pages made by the kernel on one thread would cost more than the reading itself; read side
    // by side, each thread makes its own part's pages as it reads into them.
    const bool sideBySide = inParts && PartsOf(count) > 1;
    try {
        content.bytes = ByteBuffer(
            count, sideBySide ? ByteBuffer::Pages::OnFirstTouch : ByteBuffer::Pages::AtOnce);
    } catch (const std::bad_alloc&) {
        return Refused(Why::OutOfMemory, opened.Path(),
                       std::make_error_code(std::errc::not_enough_memory));
    }
    if (sideBySide) {
        if (const std::error_code error = ReadInParts(opened, content.bytes.data(), count)) {
            return Refused(Why::CannotRead, opened.Path(), error);
        }
    } else if (Result<> read = opened.ReadExactly(std::span(content.bytes.data(), count));
               !read.Ok()) {
        return read.Failure();
    }
    return content;
}

Result<FileContent> ReadWhole(const std::string& path, bool inParts) {
    Result<InputFile> opened = InputFile::OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return ReadOpened(opened.Value(), static_cast<std::size_t>(opened.Value().Length()), inParts);
}

}  // namespace

Result<> InputFile::ReadExactly(std::span<std::uint8_t> into) {
    if (const std::error_code error = ReadAll(file.Get(), into.data(), into.size())) {
        return Refused(Why::CannotRead, path, error);
    }
    return Done{};
}

Result<> InputFile::ReadExactlyAt(std::span<std::uint8_t> into, std::int64_t offset) const {
    if (const std::error_code error =
            ReadAll(file.Get(), into.data(), into.size(), static_cast<off_t>(offset))) {
        return Refused(Why::CannotRead, path, error);
    }
    return Done{};
}

Result<std::size_t> InputFile::ReadSome(std::span<std::uint8_t> into) {
    const ssize_t got =
        RetryInterrupted([&] { return ::read(file.Get(), into.data(), into.size()); });
    if (got < 0) {
        return Refused(Why::CannotRead, path, LastError());
    }
    return static_cast<std::size_t>(got);
}

Result<> InputFile::CheckLength() const {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return Refused(Why::CannotRead, path, LastError());
    }
    if (static_cast<std::int64_t>(info.st_size) != length) {
        return Refused(Why::CannotRead, path, ChangedLengthWhileRead());
    }
    return Done{};
}

void InputFile::ReadInOrder() const {
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

Result<FileContent> ReadWholeFile(const std::string& path) {
    return ReadWhole(path, false);
}

Result<FileContent> ReadWholeFileInParts(const std::string& path) {
    return ReadWhole(path, true);
}

Result<FileContent> ReadFileStart(const std::string& path, std::size_t limit) {
    Result<InputFile> opened = InputFile::Open(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return ReadOpened(opened.Value(),
                      static_cast<std::size_t>(std::min<std::uint64_t>(
                          static_cast<std::uint64_t>(opened.Value().Length()), limit)));
}

namespace {

// Opened only when it holds exactly length bytes, so a huge file in its place is never read.
Result<InputFile> OpenExactLength(const std::string& path, std::size_t length, Why wrongLength) {
    Result<InputFile> opened = InputFile::Open(path);
    if (opened.Ok() && opened.Value().Length() != static_cast<std::int64_t>(length)) {
        Refusal refusal = Refused(wrongLength, path);
        refusal.number = opened.Value().Length();
        return refusal;
    }
    return opened;
}

}  // namespace

Result<FileContent> ReadExactLength(const std::string& path, std::size_t length, Why wrongLength) {
    Result<InputFile> opened = OpenExactLength(path, length, wrongLength);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return ReadOpened(opened.Value(), length);
}

Result<FileIdentity> ReadExactLengthInto(const std::string& path, std::span<std::uint8_t> into,
                                         Why wrongLength) {
    Result<InputFile> opened = OpenExactLength(path, into.size(), wrongLength);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    if (Result<> read = opened.Value().ReadExactly(into); !read.Ok()) {
        return read.Failure();
    }
    return opened.Value().Identity();
}

Result<std::int64_t> MeasureFile(const std::string& path) {
    const Result<InputFile> opened = InputFile::OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    return opened.Value().Length();
}

Result<ImageStream> ImageStream::Open(const std::string& path) {
    Result<InputFile> opened = InputFile::OpenMeasured(path);
    if (!opened.Ok()) {
        return opened.Failure();
    }
    opened.Value().ReadInOrder();
    ImageStream stream;
    stream.file = std::move(opened).Value();
    return stream;
}

Result<> ImageStream::ReadNext(std::span<std::uint8_t> into) {
    if (!file) {
        return Refused(Why::CannotRead, "", std::make_error_code(std::errc::bad_file_descriptor));
    }
    return file->ReadExactly(into);
}

Result<> ImageStream::CheckLength() const {
    if (!file) {
        return Refused(Why::CannotRead, "", std::make_error_code(std::errc::bad_file_descriptor));
    }
    return file->CheckLength();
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

FileStatus StatusOf(const std::string& path) {
    FileStatus status;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return status;
    }
    status.exists = true;
    status.isLink = S_ISLNK(info.st_mode);
    if (status.isLink && ::stat(path.c_str(), &info) != 0) {
        return status;  // a link to nothing
    }
    status.leadsTo = true;
    status.regular = S_ISREG(info.st_mode);
    status.folder = S_ISDIR(info.st_mode);
    status.identity = IdentityOf(info);
    status.links = static_cast<std::int64_t>(info.st_nlink);
    return status;
}

std::string FolderPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

FileIdentity FolderOf(const std::string& path) {
    struct stat info {};
    if (::stat(FolderPath(path).c_str(), &info) != 0) {
        return {};
    }
    return IdentityOf(info);
}

std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string resolved = real;
    std::free(real);
    return resolved;
}

std::optional<std::vector<FolderEntry>> EntriesInFolder(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        FolderEntry::Kind kind = FolderEntry::Kind::Other;
        if (entry->d_type == DT_REG) {
            kind = FolderEntry::Kind::Regular;
        } else if (entry->d_type == DT_UNKNOWN) {
            kind = FolderEntry::Kind::Unknown;
        }
        entries.push_back({std::string(name), kind, static_cast<std::uint64_t>(entry->d_ino)});
    }
    const bool complete = errno == 0;
    ::closedir(listing);
    return complete ? std::optional(std::move(entries)) : std::nullopt;
}

std::optional<std::vector<std::string>> NamesInFolder(const std::string& folder) {
    std::optional<std::vector<FolderEntry>> entries = EntriesInFolder(folder);
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (FolderEntry& entry : *entries) {
        names.push_back(std::move(entry.name));
    }
    return names;
}

std::optional<struct timespec> ModifiedAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mtim;
}

Result<> RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Refused(Why::CannotWrite, path, LastError());
    }
    return Done{};
}

namespace {

// A short name, so that a target whose name is as long as the system allows still has room
// beside it.
std::string SpareName(const std::string& beside, int attempt) {
    const std::size_t slash = beside.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
    return folder + "qtesk-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// Tries spare names beside the target until make takes one; none when make fails otherwise than
// on a taken name, or when every name is taken.
template <typename Make>
std::optional<std::string> TakeSpareName(const std::string& beside, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = SpareName(beside, attempt);
        const std::error_code error = make(name);
        if (!error) {
            return name;
        }
        if (error != std::errc::file_exists) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

Replacement::~Replacement() {
    Abandon();
}

void Replacement::Abandon() {
    // Once committed, the spare's name is free again and may be another's: nothing to remove.
    if (!spare.empty()) {
        file.Discard();  // removes the spare, which it made
        spare.clear();
    }
}

Result<> Replacement::Begin(const std::string& path, const std::string& shownAs, AtALink atALink,
                            bool noClobber) {
    Abandon();
    shown = shownAs;
    newOnly = noClobber;
    finished = false;
    if (path.empty() || path.ends_with('/')) {
        return Refused(Why::CannotWrite, shown, std::make_error_code(std::errc::is_a_directory));
    }
    const FileStatus status = StatusOf(path);
    if (newOnly && status.exists) {
        return Refused(Why::NameTaken, shown);
    }
    target = path;
    std::optional<struct stat> old;
    if (status.leadsTo) {
        if (status.folder) {
            return Refused(Why::CannotWrite, shown,
                           std::make_error_code(std::errc::is_a_directory));
        }
        if (!status.regular) {
            return Refused(Why::CannotWrite, shown, NotARegularFile());
        }
        if (status.isLink && atALink == AtALink::WriteThrough) {
            const std::optional<std::string> real = RealPath(path);
            if (!real) {
                return Refused(Why::CannotWrite, shown, LastError());
            }
            target = *real;
        }
        // A file of its own in a link's place is a new file, of nobody's mode.
        struct stat info {};
        if ((!status.isLink || atALink == AtALink::WriteThrough) &&
            ::stat(target.c_str(), &info) == 0) {
            old = info;
        }
    }
    Result<> made = Done{};
    const std::optional<std::string> taken = TakeSpareName(target, [&](const std::string& name) {
        made = file.Create(name, shown);
        return made.Ok() ? std::error_code() : made.Failure().reason;
    });
    if (!taken) {
        return made.Ok()
                   ? Refused(Why::CannotWrite, shown, std::make_error_code(std::errc::file_exists))
                   : made;
    }
    spare = *taken;
    if (old) {
        file.TakeModeAndOwner(*old);
    }
    return Done{};
}

Result<> Replacement::Write(std::span<const std::uint8_t> bytes) {
    return file.Write(bytes);
}

Result<> Replacement::Finish() {
    if (!finished) {
        if (Result<> closed = file.Close(); !closed.Ok()) {
            return closed;
        }
        finished = true;
    }
    return Done{};
}

Result<> Replacement::Commit() {
    if (Result<> done = Finish(); !done.Ok()) {
        return done;
    }
    if (newOnly) {
        // Taken since Begin: the other file stays.
        if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            return errno == EEXIST ? Refused(Why::NameTaken, shown)
                                   : Refused(Why::CannotWrite, shown, LastError());
        }
    } else if (::rename(spare.c_str(), target.c_str()) != 0) {
        return Refused(Why::CannotWrite, shown, LastError());
    }
    spare.clear();
    return Done{};
}

Result<> ReplaceWhole(const std::string& path, std::span<const std::uint8_t> bytes, bool newOnly) {
    const WholeFile file{path, bytes};
    return ReplaceWholeTogether(std::span(&file, 1), newOnly);
}

Result<> ReplaceWholeTogether(std::span<const WholeFile> files, bool newOnly) {
    std::vector<Replacement> spares(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const WholeFile& file = files[i];
        if (Result<> begun =
                spares[i].Begin(file.path, file.path, Replacement::AtALink::OwnFile, newOnly);
            !begun.Ok()) {
            return begun;
        }
        if (Result<> put = spares[i].Write(file.bytes); !put.Ok()) {
            return put;
        }
        if (Result<> whole = spares[i].Finish(); !whole.Ok()) {
            return whole;
        }
    }
    for (Replacement& spare : spares) {
        if (Result<> taken = spare.Commit(); !taken.Ok()) {
            return taken;
        }
    }
    return Done{};
}

KeptFile::KeptFile(std::string replaced) : target(std::move(replaced)) {
    hadOne = StatusOf(target).regular;
    if (hadOne) {
        spare = TakeSpareName(target, [&](const std::string& name) {
            return ::link(target.c_str(), name.c_str()) == 0 ? std::error_code() : LastError();
        });
    }
}

KeptFile::~KeptFile() {
    if (spare) {
        ::unlink(spare->c_str());
    }
}

void KeptFile::PutBack() {
    if (spare) {
        // Should the old file not go back, it stays under the spare name rather than be lost.
        [[maybe_unused]] const int back = ::rename(spare->c_str(), target.c_str());
        spare.reset();
    } else if (!hadOne) {
        ::unlink(target.c_str());
    }
}

}  // namespace qtesk::image
