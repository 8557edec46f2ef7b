#include "tests/exchangetestutil.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qtesk::image {

void PrintTo(const Refusal& failure, std::ostream* out) {
    *out << testutil::Describe(failure) << " reason=" << failure.reason.value();
}

}  // namespace qtesk::image

namespace qtesk::exchangetest {

std::uint32_t Picture::Rgb(std::uint8_t index) const {
    return std::uint32_t{palette[3u * index]} << 16 | std::uint32_t{palette[3u * index + 1]} << 8 |
           palette[3u * index + 2];
}

namespace {

Picture MakePicture() {
    Picture picture;
    picture.palette.resize(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < 256; ++i) {
        // Red alone tells the entries apart.
        picture.palette[3 * i] = static_cast<std::uint8_t>(i);
        picture.palette[3 * i + 1] = static_cast<std::uint8_t>(i * 37);
        picture.palette[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        picture.palette[3u * Picture::DUPLICATED_SECOND + c] =
            picture.palette[3u * Picture::DUPLICATED_FIRST + c];
    }
    picture.pixels.resize(std::size_t{Picture::WIDTH} * Picture::HEIGHT);
    for (int y = 0; y < Picture::HEIGHT; ++y) {
        for (int x = 0; x < Picture::WIDTH; ++x) {
            const int n = y / 64 * (Picture::WIDTH / 64) + x / 64;
            const int tx = x % 64;
            const int ty = y % 64;
            int value = 0;
            switch (n) {
                case Picture::ALL_INDICES_TILE:
                    value = (ty * 64 + tx) % 256;
                    break;
                case Picture::SINGLE_TILE:
                    value = Picture::SINGLE_INDEX;
                    break;
                case Picture::COPY_OF:
                case Picture::COPIED_TILE:
                    value = (tx * tx + ty * ty) / 8 % 200;
                    break;
                default:
                    // Below the second index of the duplicated colour, the first one included.
                    value = (tx * (n + 1) + ty * 3) % 200;
                    break;
            }
            // Only the tile of every index holds either index of the duplicated colour.
            if (n != Picture::ALL_INDICES_TILE && value == Picture::DUPLICATED_FIRST) {
                value = Picture::DUPLICATED_FIRST + 1;
            }
            picture.pixels[static_cast<std::size_t>(Picture::WIDTH * y + x)] =
                static_cast<std::uint8_t>(value);
        }
    }
    return picture;
}

void Append(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

void Flush(png_structp) {}

void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool Encode(png_structp png, png_infop info, const PngSpec& spec, Bytes& out,
            std::vector<png_color>& colours, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, Append, Flush);
    // Some cases hold an index past their palette on purpose.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    png_color_16 value{};
    if (spec.trnsValue) {
        value.gray = static_cast<png_uint_16>(*spec.trnsValue & 0xFFFF);
        value.red = static_cast<png_uint_16>(*spec.trnsValue >> 16 & 0xFF);
        value.green = static_cast<png_uint_16>(*spec.trnsValue >> 8 & 0xFF);
        value.blue = static_cast<png_uint_16>(*spec.trnsValue & 0xFF);
    }
    if (!spec.trnsAlpha.empty() || spec.trnsValue) {
        png_set_tRNS(png, info, spec.trnsAlpha.empty() ? nullptr : spec.trnsAlpha.data(),
                     static_cast<int>(spec.trnsAlpha.size()), spec.trnsValue ? &value : nullptr);
    }
    png_write_info(png, info);
    if (spec.depth < 8) {
        png_set_packing(png);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

const Picture& ThePicture() {
    static const Picture picture = MakePicture();
    return picture;
}

Bytes MakePng(const PngSpec& spec) {
    int channels = 1;
    switch (spec.colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            channels = 3;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            break;
    }
    const std::size_t rowBytes =
        std::size_t{spec.width} * static_cast<std::size_t>(channels) * (spec.depth == 16 ? 2 : 1);
    if (spec.samples.size() != rowBytes * spec.height) {
        throw std::logic_error("MakePng: samples of the wrong length");
    }
    std::vector<png_color> colours;
    for (const std::uint32_t rgb : spec.plte) {
        colours.push_back({static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                           static_cast<png_byte>(rgb)});
    }
    Bytes copy = spec.samples;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        rows.push_back(copy.data() + y * rowBytes);
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool encoded = Encode(png, info, spec, out, colours, rows);
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        throw std::logic_error("MakePng: libpng refused the spec");
    }
    return out;
}

PngSpec IndexedTile(const Bytes& indices, const Bytes& palette) {
    PngSpec spec;
    for (std::size_t i = 0; i < 256; ++i) {
        spec.plte.push_back(std::uint32_t{palette[3 * i]} << 16 |
                            std::uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2]);
    }
    spec.samples = indices;
    return spec;
}

PngSpec TruecolourTile(const Bytes& indices, const Bytes& palette,
                       std::optional<std::uint8_t> alpha) {
    PngSpec spec;
    spec.colourType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    for (const std::uint8_t index : indices) {
        for (std::size_t c = 0; c < 3; ++c) {
            spec.samples.push_back(palette[3u * index + c]);
        }
        if (alpha) {
            spec.samples.push_back(*alpha);
        }
    }
    return spec;
}

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        text.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return text;
}

bool HaveImageMagick() {
    return Run("command -v convert >/dev/null && command -v identify >/dev/null") == 0;
}

}  // namespace qtesk::exchangetest
