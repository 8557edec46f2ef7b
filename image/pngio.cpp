/*
 * Feeds libpng from a span of memory or from a file descriptor, and turns whatever goes wrong into
 * a Refusal. CreateRead ties an Input to libpng's error handler, and PrepareRead then makes it the
 * data source and sets the limits. Failures are noted in the Input before libpng jumps back to the
 * caller's setjmp, after which FailureOf tells which one it was. libpng holds the Input's address
 * throughout, so it must neither move nor die before the read struct.
 */
#include "image/pngio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qtesk::image::pngio {

namespace {

// A tile's file fits a read or two; an image's takes many either way.
constexpr std::size_t BUFFER_BYTES = 1 << 14;

Input& InputOf(png_structp png) {
    return *static_cast<Input*>(png_get_io_ptr(png));
}

}  // namespace

Input::Input(std::span<const std::uint8_t> bytes) : memory(bytes) {}

// Only a regular file has a length worth noting; for a pipe, or when fstat fails, fileLength keeps
// its initial value and reading still works.
Input::Input(int descriptor) : fd(descriptor), buffer(new std::uint8_t[BUFFER_BYTES]) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        fileLength = info.st_size;
    }
}

std::int64_t Input::Available() const {
    return fd < 0 ? static_cast<std::int64_t>(memory.size()) : fileLength;
}

// Call it only when the buffer is used up, as its content is overwritten. A short read counts as
// success, a signal is retried, and the end of the file counts as truncation because libpng was
// still asking for bytes.
bool Input::Fill() {
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), BUFFER_BYTES);
        if (got > 0) {
            memory = std::span(buffer.get(), static_cast<std::size_t>(got));
            at = 0;
            return true;
        }
        if (got == 0) {
            truncated = true;
            return false;
        }
        if (errno != EINTR) {
            readError = std::error_code(errno, std::generic_category());
            return false;
        }
    }
}

// libpng expects exactly length bytes or no return at all. With 10 bytes left and 25 wanted, it
// copies 10, refills and copies up to 15 more, looping if the refill was shorter. The flags are
// set before png_error, which does not come back.
void Input::Read(png_structp png, png_bytep data, std::size_t length) {
    Input& input = InputOf(png);
    while (length > 0) {
        if (input.at == input.memory.size()) {
            if (input.fd < 0) {
                input.truncated = true;
                png_error(png, "truncated");
            }
            if (!input.Fill()) {
                png_error(png, "read failed");
            }
        }
        const std::size_t part = std::min(length, input.memory.size() - input.at);
        std::memcpy(data, input.memory.data() + input.at, part);
        input.at += part;
        data += part;
        length -= part;
    }
}

void Input::OnError(png_structp png, png_const_charp text) {
    // The error pointer is there from the start; the input's is set only once reading begins.
    Input& input = *static_cast<Input*>(png_get_error_ptr(png));
    // libpng's allocator says so in these words; there is no code to tell it by.
    if (std::strcmp(text, "Out of memory") == 0 || std::strstr(text, "out of memory") != nullptr) {
        input.outOfMemory = true;
    }
    // The text is copied because libpng may have built it in a local buffer that is gone after the
    // jump. Longer texts are cut to leave room for the final zero.
    const std::size_t length = std::min(std::strlen(text), input.account.size() - 1);
    std::memcpy(input.account.data(), text, length);
    input.account[length] = '\0';
    // Needs a setjmp made by the caller in a frame that is still active; returning instead is not
    // allowed in a libpng error handler.
    png_longjmp(png, 1);
}

// A damaged ancillary chunk is skipped; the image is what is checked.
void Input::OnWarning(png_structp, png_const_charp) {}

// The order matters: a failed or short read also ends in OnError, so its own cause must be asked
// for before falling back to libpng's text.
Refusal Input::FailureOf(const std::string& path) const {
    if (readError) {
        return {Why::CannotRead, path, readError};
    }
    if (truncated) {
        return {Why::PngTruncated, path};
    }
    if (outOfMemory) {
        return {Why::OutOfMemory, path};
    }
    return {.kind = Why::PngDamaged, .path = path, .other = account.data()};
}

void PrepareRead(png_structp png, Input& input) {
    png_set_read_fn(png, &input, Input::Read);
    // Lifts libpng's own limits on width and height to the largest the format can hold, so size
    // checks are left to the caller. The calls below bound what ancillary chunks may take: 64 kept
    // chunks, 1 MiB for a chunk, and unknown ones dropped.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 64);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
}

// Gives both structs or neither: when the info struct cannot be made, the destroy call also sets
// png to null, so a caller need only test the returned pointer.
png_structp CreateRead(Input& input, png_infop& info) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, Input::OnError, Input::OnWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (png != nullptr && info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
    }
    return png;
}

}  // namespace qtesk::image::pngio
