#include "exchange/pngsheet.h"

#include <png.h>

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "exchange/pngio.h"
#include "image/loadedimage.h"

namespace qtesk::exchange {

struct PngSheet::Encoding {
    explicit Encoding(image::Replacement& file) : output(file) {}
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;
    ~Encoding() { png_destroy_write_struct(&png, &info); }

    pngio::Output output;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

namespace {

// libpng reports errors by a long jump back here, so nothing with a destructor may be made
// between the setjmp and the end of this function.
bool WriteHeader(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                 const std::array<png_color, 256>* colours) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // PNG allows sides up to 2^31 - 1; libpng's default holds them to a million.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // The sheet goes back to an editor, as the tiles do: the same fastest deflate, and no filter,
    // which the PNG standard advises for indexed pictures.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8,
                 colours ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours) {
        png_set_PLTE(png, info, colours->data(), static_cast<int>(colours->size()));
    }
    png_write_info(png, info);
    return true;
}

// The same rule as WriteHeader's: no destructors here.
bool WriteRows(png_structp png, const std::uint8_t* rows, std::size_t count, std::size_t rowBytes) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    for (std::size_t r = 0; r < count; ++r) {
        png_write_row(png, rows + r * rowBytes);
    }
    return true;
}

// The same rule as WriteHeader's: no destructors here.
bool WriteEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PngSheet::PngSheet(std::string imagePath) : path(std::move(imagePath)) {}

PngSheet::~PngSheet() = default;

image::Refusal PngSheet::Failure() const {
    const image::Result<>& written = encoding->output.Written();
    return written.Ok() ? image::Refused(image::Why::OutOfMemory, path) : written.Failure();
}

image::Result<> PngSheet::Begin(image::Replacement& file, std::int32_t imageWidth,
                                std::int32_t imageHeight, std::span<const std::uint8_t> palette) {
    try {
        encoding = std::make_unique<Encoding>(file);
    } catch (const std::bad_alloc&) {
        return image::Refused(image::Why::OutOfMemory, path);
    }
    encoding->png = pngio::CreateWrite(encoding->output, encoding->info);
    if (encoding->png == nullptr) {
        return image::Refused(image::Why::OutOfMemory, path);
    }
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < colours.size() && palette.size() == image::PALETTE_BYTES; ++i) {
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    width = imageWidth;
    if (!WriteHeader(encoding->png, encoding->info, static_cast<png_uint_32>(imageWidth),
                     static_cast<png_uint_32>(imageHeight), palette.empty() ? nullptr : &colours)) {
        return Failure();
    }
    return image::Done{};
}

image::Result<> PngSheet::Write(std::span<const std::uint8_t> rows) {
    const auto rowBytes = static_cast<std::size_t>(width);
    if (!WriteRows(encoding->png, rows.data(), rows.size() / rowBytes, rowBytes)) {
        return Failure();
    }
    return image::Done{};
}

image::Result<> PngSheet::Finish() {
    if (!WriteEnd(encoding->png) || !encoding->output.Flush()) {
        return Failure();
    }
    return image::Done{};
}

}  // namespace qtesk::exchange
