#include "exchange/pngimage.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "exchange/pngio.h"
#include "image/loadedimage.h"

namespace qtesk::exchange {

namespace {

// deflate gives at most about 1032 bytes for one: a file shorter than that share of its rows
// cannot hold them, whatever its header says.
constexpr std::int64_t MOST_INFLATED = 1032;
constexpr std::int64_t MOST_PIXELS = std::numeric_limits<std::int32_t>::max();

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
    int passes = 1;
    int entryCount = 0;
    std::array<std::uint8_t, image::PALETTE_BYTES> palette{};
};

// libpng reports errors by a long jump back here, so nothing with a destructor may be made
// between the setjmp and the end of this function.
bool ReadHeader(png_structp png, png_infop info, pngio::Input& input, Header& header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    pngio::PrepareRead(png, input);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.type, nullptr,
                 nullptr, nullptr);
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &header.entryCount) != 0) {
        header.entryCount = std::clamp(header.entryCount, 0, 256);
        for (int i = 0; i < header.entryCount; ++i) {
            const auto at = static_cast<std::size_t>(3 * i);
            header.palette[at] = entries[i].red;
            header.palette[at + 1] = entries[i].green;
            header.palette[at + 2] = entries[i].blue;
        }
    } else {
        header.entryCount = 0;
    }
    return true;
}

// The same rule as ReadHeader's: no destructors here.
bool ReadRows(png_structp png, png_infop info, const Header& header, image::ByteBuffer& pixels) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (header.depth < 8) {
        if (header.type == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);
        } else {
            png_set_expand_gray_1_2_4_to_8(png);
        }
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != header.width) {
        png_error(png, "unexpected row length");
    }
    // Row by row, each pass over the same rows: no table of a row pointer for each.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) {
            png_read_row(png, pixels.data() + std::size_t{y} * header.width, nullptr);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

image::Result<PngImage> Read(pngio::Input& input, const std::string& path) {
    Header header;
    png_infop info = nullptr;
    png_structp png = pngio::CreateRead(input, info);
    if (png == nullptr) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    // Destroys the read structure whichever way this returns.
    struct Reading {
        png_structp& png;
        png_infop& info;
        ~Reading() { png_destroy_read_struct(&png, &info, nullptr); }
    } reading{png, info};

    if (!ReadHeader(png, info, input, header)) {
        return input.FailureOf(path);
    }
    if (header.type != PNG_COLOR_TYPE_PALETTE && header.type != PNG_COLOR_TYPE_GRAY) {
        return image::Refusal{
            .kind = image::Why::PngImageNotIndexed, .path = path, .number = header.type};
    }
    if (header.depth > 8) {
        return image::Refusal{
            .kind = image::Why::PngImageBitDepth, .path = path, .number = header.depth};
    }
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    if (width * height > MOST_PIXELS) {
        return image::Refusal{
            .kind = image::Why::PngImageTooLarge, .path = path, .number = width, .count = height};
    }
    const std::int64_t rowBytes = (width * header.depth + 7) / 8 + 1;
    if (const std::int64_t available = input.Available();
        available >= 0 && rowBytes * height > available * MOST_INFLATED) {
        return image::Refusal{
            .kind = image::Why::PngImageTooShort, .path = path, .number = width, .count = height};
    }

    PngImage image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    try {
        image.pixels = image::ByteBuffer(static_cast<std::size_t>(width * height));
        if (header.type == PNG_COLOR_TYPE_PALETTE) {
            image.palette.assign(header.palette.begin(), header.palette.end());
        }
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    if (!ReadRows(png, info, header, image.pixels)) {
        return input.FailureOf(path);
    }
    if (header.type == PNG_COLOR_TYPE_PALETTE) {
        const auto outside = std::find_if(image.pixels.begin(), image.pixels.end(),
                                          [&](std::uint8_t i) { return i >= header.entryCount; });
        if (outside != image.pixels.end()) {
            const auto at = static_cast<std::int64_t>(outside - image.pixels.begin());
            return image::Refusal{.kind = image::Why::PngIndexOutsidePalette,
                                  .path = path,
                                  .number = *outside,
                                  .count = header.entryCount,
                                  .x = static_cast<std::int32_t>(at % width),
                                  .y = static_cast<std::int32_t>(at / width)};
        }
    }
    return image;
}

}  // namespace

image::Result<PngImage> ReadPngImage(std::span<const std::uint8_t> png, const std::string& path) {
    pngio::Input input(png);
    return Read(input, path);
}

image::Result<PngImage> ReadPngImage(image::InputFile& file) {
    const std::string& path = file.Path();
    try {
        pngio::Input input(file);
        return Read(input, path);
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
}

image::Result<image::LoadedImage> OpenPngImage(const std::string& path) {
    image::Result<image::InputFile> file = image::InputFile::Open(path);
    if (!file.Ok()) {
        return file.Failure();
    }
    image::Result<PngImage> read = ReadPngImage(file.Value());
    if (!read.Ok()) {
        return read.Failure();
    }
    PngImage& png = read.Value();
    image::LoadedImage loaded;
    loaded.width = png.width;
    loaded.height = png.height;
    loaded.pixels = std::move(png.pixels);
    loaded.source = file.Value().Identity();
    if (!png.palette.empty()) {
        loaded.palette = std::move(png.palette);
        loaded.hasPalette = true;
        loaded.paletteFile = path;
    }
    return loaded;
}

bool IsPngName(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return end == ".png";
}

bool HasPngSignature(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1A, '\n'};
    return start.size() >= SIGNATURE.size() &&
           std::equal(SIGNATURE.begin(), SIGNATURE.end(), start.begin());
}

}  // namespace qtesk::exchange
