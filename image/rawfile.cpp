#include "rawfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

namespace {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

    // Closing can be where a write turns out to have failed (full disk on a network share).
    bool Close() {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd = -1;
};

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

// The file stays open as long as this lives.
struct OpenedForReading {
    ReadStatus status;
    Descriptor file;
    std::int64_t length = 0;
    FileIdentity identity;
};

OpenedForReading OpenForReading(const std::string& path) {
    // O_NONBLOCK so that a named pipe cannot hang the open; it changes nothing for regular files.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // A folder, a pipe or a device opens on Linux but is no image file.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {ReadStatus::CannotOpen};
    }
    if (info.st_size > MAX_FILE_BYTES) {
        return {ReadStatus::TooLarge};
    }
    return {ReadStatus::Ok, std::move(file), static_cast<std::int64_t>(info.st_size),
            IdentityOf(info)};
}

bool ReadExactly(int fd, std::uint8_t* into, std::size_t count) {
    // One read from the caller's view; the kernel hands out at most about 2 GiB per call.
    while (count > 0) {
        const ssize_t got = ::read(fd, into, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExactly(int fd, const std::uint8_t* from, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, from, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        from += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

FileContent ReadWholeFile(const std::string& path) {
    const OpenedForReading opened = OpenForReading(path);
    if (opened.status != ReadStatus::Ok) {
        return {opened.status};
    }
    FileContent content{ReadStatus::Ok, {}, opened.identity};
    try {
        content.bytes.resize(static_cast<std::size_t>(opened.length));
    } catch (const std::bad_alloc&) {
        return {ReadStatus::OutOfMemory};
    }
    if (!ReadExactly(opened.file.get(), content.bytes.data(), content.bytes.size())) {
        return {ReadStatus::ReadFailed};
    }
    return content;
}

FileLength MeasureFile(const std::string& path) {
    const OpenedForReading opened = OpenForReading(path);
    return {opened.status, opened.length};
}

WriteStatus WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                           const FileIdentity& protectedFile) {
    // Opened without O_TRUNC so that the protected file can be recognised before it is touched.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file.valid()) {
        return WriteStatus::Failed;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return WriteStatus::Failed;
    }
    if (protectedFile.known && IdentityOf(info) == protectedFile) {
        return WriteStatus::IsProtected;
    }
    if (info.st_size != 0 && ::ftruncate(file.get(), 0) != 0) {
        return WriteStatus::Failed;
    }
    if (!WriteExactly(file.get(), bytes.data(), bytes.size())) {
        return WriteStatus::Failed;
    }
    return file.Close() ? WriteStatus::Ok : WriteStatus::Failed;
}
