#include "exchange/pngio.h"

#include <algorithm>
#include <cstring>

namespace qtesk::exchange::pngio {

namespace {

// A tile's file fits a read or two; an image's takes many either way.
constexpr std::size_t BUFFER_BYTES = 1 << 14;
// An image's file is written in parts of this size.
constexpr std::size_t OUTPUT_BYTES = 1 << 16;

Input& InputOf(png_structp png) {
    return *static_cast<Input*>(png_get_io_ptr(png));
}

}  // namespace

Input::Input(std::span<const std::uint8_t> bytes) : memory(bytes) {}

Input::Input(image::InputFile& opened)
    : file(&opened), buffer(new std::uint8_t[BUFFER_BYTES]), fileLength(opened.Length()) {}

std::int64_t Input::Available() const {
    return file == nullptr ? static_cast<std::int64_t>(memory.size()) : fileLength;
}

bool Input::Fill() {
    const image::Result<std::size_t> got = file->ReadSome(std::span(buffer.get(), BUFFER_BYTES));
    if (!got.Ok()) {
        readError = got.Failure();
        return false;
    }
    if (got.Value() == 0) {
        truncated = true;
        return false;
    }
    memory = std::span(buffer.get(), got.Value());
    at = 0;
    return true;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Input::DeclaredSize() {
    // Signature, then the IHDR's length (13) and name, then its width and height.
    constexpr std::size_t HEADER_BYTES = 24;
    if (file != nullptr && at == memory.size() && !Fill()) {
        truncated = false;  // libpng finds the file short in its own time
        readError.reset();
        return std::nullopt;
    }
    if (memory.size() - at < HEADER_BYTES) {
        return std::nullopt;
    }
    const std::uint8_t* start = memory.data() + at;
    static constexpr std::uint8_t EXPECTED[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (std::memcmp(start, EXPECTED, sizeof EXPECTED) != 0) {
        return std::nullopt;
    }
    const auto word = [](const std::uint8_t* bytes) {
        return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
               std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
    };
    return std::pair(word(start + 16), word(start + 20));
}

void Input::Read(png_structp png, png_bytep data, std::size_t length) {
    Input& input = InputOf(png);
    while (length > 0) {
        if (input.at == input.memory.size()) {
            if (input.file == nullptr) {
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
    const std::size_t length = std::min(std::strlen(text), input.account.size() - 1);
    std::memcpy(input.account.data(), text, length);
    input.account[length] = '\0';
    png_longjmp(png, 1);
}

// A damaged ancillary chunk is skipped; the image is what is checked.
void Input::OnWarning(png_structp, png_const_charp) {}

image::Refusal Input::FailureOf(const std::string& path) const {
    if (readError) {
        return {image::Why::CannotRead, path, readError->reason};
    }
    if (truncated) {
        return {image::Why::PngTruncated, path};
    }
    if (outOfMemory) {
        return {image::Why::OutOfMemory, path};
    }
    return {.kind = image::Why::PngDamaged, .path = path, .other = account.data()};
}

Output::Output(image::Replacement& into) : file(into), buffer(new std::uint8_t[OUTPUT_BYTES]) {}

bool Output::Flush() {
    if (used > 0 && written.Ok()) {
        written = file.Write(std::span(buffer.get(), used));
    }
    used = 0;
    return written.Ok();
}

void Output::Write(png_structp png, png_bytep data, std::size_t length) {
    Output& output = *static_cast<Output*>(png_get_io_ptr(png));
    while (length > 0) {
        const std::size_t part = std::min(length, OUTPUT_BYTES - output.used);
        std::memcpy(output.buffer.get() + output.used, data, part);
        output.used += part;
        data += part;
        length -= part;
        if (output.used == OUTPUT_BYTES && !output.Flush()) {
            png_error(png, "write failed");
        }
    }
}

void Output::FlushNothing(png_structp) {}

void Output::OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Output::OnWarning(png_structp, png_const_charp) {}

png_structp CreateWrite(Output& output, png_infop& info) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, Output::OnError, Output::OnWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (png != nullptr && info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
    }
    if (png != nullptr) {
        png_set_write_fn(png, &output, Output::Write, Output::FlushNothing);
    }
    return png;
}

void PrepareRead(png_structp png, Input& input) {
    png_set_read_fn(png, &input, Input::Read);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 64);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Nor are the known chunks that the indices do not depend on read: a colour profile, a text
    // or a calibration may declare a length that libpng would take before it checks it.
    static constexpr png_byte SKIPPED[] = {
        'i', 'C', 'C', 'P', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0, 't', 'E', 'X', 't', 0,
        's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0, 'p', 'C', 'A', 'L', 0, 's', 'C', 'A', 'L', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SKIPPED,
                                static_cast<int>(sizeof SKIPPED / 5));
}

png_structp CreateRead(Input& input, png_infop& info) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, Input::OnError, Input::OnWarning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (png != nullptr && info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
    }
    return png;
}

}  // namespace qtesk::exchange::pngio
