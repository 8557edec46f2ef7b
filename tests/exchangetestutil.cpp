/*
 * Makes pictures and PNG files in memory for tests and runs shell commands for them. ThePicture is
 * one shared picture of palette indices whose tiles cover special cases, such as a colour held
 * twice and a tile repeated. IndexedTile and TruecolourTile turn indices and a palette into a
 * recipe, which MakePng checks and hands to Encode to be written by libpng. Commands go through
 * Run or RunIn when the exit status matters, and through Output when the text alone does.
 */
#include "tests/exchangetestutil.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qtesk::image {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal.
void PrintTo(const Refusal& failure, std::ostream* out) {
    *out << testutil::Describe(failure) << " reason=" << failure.reason.value();
}

}  // namespace qtesk::image

namespace qtesk::exchangetest {

// Packs an entry as 0xRRGGBB. Entry 1 of the picture made below is 1, 37, 254 and gives 0x0125FE.
std::uint32_t Picture::Rgb(std::uint8_t index) const {
    return std::uint32_t{palette[3u * index]} << 16 | std::uint32_t{palette[3u * index + 1]} << 8 |
           palette[3u * index + 2];
}

namespace {

// Fills the palette first, then the pixels tile by tile; the tile's number decides the pattern.
Picture MakePicture() {
    Picture picture;
    picture.palette.resize(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < 256; ++i) {
        // Red alone tells the entries apart.
        picture.palette[3 * i] = static_cast<std::uint8_t>(i);
        // The cast keeps the low 8 bits: entry 7 would be 259 and is stored as 3.
        picture.palette[3 * i + 1] = static_cast<std::uint8_t>(i * 37);
        picture.palette[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        // Done after the loop above, so that two different indices hold the same colour.
        picture.palette[3u * Picture::DUPLICATED_SECOND + c] =
            picture.palette[3u * Picture::DUPLICATED_FIRST + c];
    }
    picture.pixels.resize(std::size_t{Picture::WIDTH} * Picture::HEIGHT);
    for (int y = 0; y < Picture::HEIGHT; ++y) {
        for (int x = 0; x < Picture::WIDTH; ++x) {
            // Tiles are numbered along the rows. The pixel at x = 70, y = 10 is in tile 1, at tx =
            // 6 and ty = 10.
            const int n = y / 64 * (Picture::WIDTH / 64) + x / 64;
            const int tx = x % 64;
            const int ty = y % 64;
            int value = 0;
            switch (n) {
                case Picture::ALL_INDICES_TILE:
                    // A tile has 4096 pixels, so the count runs through the 256 indices 16 times.
                    value = (ty * 64 + tx) % 256;
                    break;
                case Picture::SINGLE_TILE:
                    value = Picture::SINGLE_INDEX;
                    break;
                // Both tiles share one formula that does not use n, which makes them equal pixel
                // for pixel.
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

// Called by libpng for each piece of output; the pointer it was given in Encode is the byte vector
// to grow.
void Append(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Nothing is buffered here, but a function must be given: without one libpng uses its own flush,
// which takes the pointer for a FILE.
void Flush(png_structp) {}

// A libpng error handler must not return, so this jumps back to the setjmp in Encode.
void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Kept apart from MakePng because of the jump out of libpng: the vectors belong to the caller, so
// no destructor in this function is skipped and they are still valid afterwards.
bool Encode(png_structp png, png_infop info, const PngRecipe& recipe, Bytes& out,
            std::vector<png_color>& colours, std::vector<png_bytep>& rows) {
    // Zero on the first pass; Fail comes back here with 1. It must stay ahead of the libpng calls
    // below, which may fail.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, Append, Flush);
    // Some cases hold an index past their palette on purpose.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.depth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    png_color_16 value{};
    if (recipe.trnsValue) {
        // One number serves grey and colour: 0x123456 gives grey 0x3456, or red 0x12, green 0x34
        // and blue 0x56. libpng uses the fields that suit the colour type.
        value.gray = static_cast<png_uint_16>(*recipe.trnsValue & 0xFFFF);
        value.red = static_cast<png_uint_16>(*recipe.trnsValue >> 16 & 0xFF);
        value.green = static_cast<png_uint_16>(*recipe.trnsValue >> 8 & 0xFF);
        value.blue = static_cast<png_uint_16>(*recipe.trnsValue & 0xFF);
    }
    if (!recipe.trnsAlpha.empty() || recipe.trnsValue) {
        png_set_tRNS(png, info, recipe.trnsAlpha.empty() ? nullptr : recipe.trnsAlpha.data(),
                     static_cast<int>(recipe.trnsAlpha.size()),
                     recipe.trnsValue ? &value : nullptr);
    }
    png_write_info(png, info);
    if (recipe.depth < 8) {
        // The samples hold one value to a byte even at depths below 8; libpng packs them into
        // bits.
        png_set_packing(png);
    }
    // Takes the whole image at once and makes the interlacing passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

const Picture& ThePicture() {
    // Built on the first call and then shared, so the reference stays good until the program ends.
    static const Picture picture = MakePicture();
    return picture;
}

Bytes MakePng(const PngRecipe& recipe) {
    int channels = 1;
    switch (recipe.colourType) {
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
    // A row of 64 pixels takes 192 bytes as 8-bit RGB and 512 as 16-bit RGB with alpha.
    const std::size_t rowBytes = std::size_t{recipe.width} * static_cast<std::size_t>(channels) *
                                 (recipe.depth == 16 ? 2 : 1);
    // The row pointers below are computed from these sizes, and a shorter buffer would be read
    // past its end.
    if (recipe.samples.size() != rowBytes * recipe.height) {
        throw std::logic_error("MakePng: samples of the wrong length");
    }
    std::vector<png_color> colours;
    for (const std::uint32_t rgb : recipe.plte) {
        colours.push_back({static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                           static_cast<png_byte>(rgb)});
    }
    // libpng wants pointers to non-const rows, so they point into a copy.
    Bytes copy = recipe.samples;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < recipe.height; ++y) {
        rows.push_back(copy.data() + y * rowBytes);
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool encoded = Encode(png, info, recipe, out, colours, rows);
    // Freed before the throw, so a refused recipe does not leak the libpng structures.
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        throw std::logic_error("MakePng: libpng refused the recipe");
    }
    return out;
}

// Needs a palette of all 256 entries, 768 bytes. Size, depth and colour type stay at the recipe's
// defaults.
PngRecipe IndexedTile(const Bytes& indices, const Bytes& palette) {
    PngRecipe recipe;
    for (std::size_t i = 0; i < 256; ++i) {
        recipe.plte.push_back(std::uint32_t{palette[3 * i]} << 16 |
                              std::uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2]);
    }
    recipe.samples = indices;
    return recipe;
}

// Writes the colours out in place of the indices; a given alpha is added to each pixel and
// switches the colour type to match.
PngRecipe TruecolourTile(const Bytes& indices, const Bytes& palette,
                         std::optional<std::uint8_t> alpha) {
    PngRecipe recipe;
    recipe.colourType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    for (const std::uint8_t index : indices) {
        for (std::size_t c = 0; c < 3; ++c) {
            recipe.samples.push_back(palette[3u * index + c]);
        }
        if (alpha) {
            recipe.samples.push_back(*alpha);
        }
    }
    return recipe;
}

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code. A command ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the shell from splitting or expanding the text, which must hold no single quote itself.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The command is passed unquoted so that it can carry arguments. The scratch path should be
// absolute, as the shell opens the two files after the cd. They are overwritten by the next run
// with the same scratch folder.
Ran RunIn(const std::string& folder, const std::string& command, const std::string& scratch) {
    const std::string out = scratch + "/out";
    const std::string err = scratch + "/err";
    Ran run;
    run.status =
        Run("cd " + Quoted(folder) + " && " + command + " >" + Quoted(out) + " 2>" + Quoted(err));
    run.out = Text(out);
    run.err = Text(err);
    return run;
}

// A file that cannot be opened reads as empty.
std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Collects standard output alone and drops the exit status; a pipe that cannot be opened gives an
// empty string.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        // Appended by length, so zero bytes and a short last block come through intact.
        text.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return text;
}

bool HaveImageMagick() {
    // Both tools have to be found, and their paths are thrown away to keep the test output quiet.
    return Run("command -v convert >/dev/null && command -v identify >/dev/null") == 0;
}

}  // namespace qtesk::exchangetest
