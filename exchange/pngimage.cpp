/*
 * Decodes palette and greyscale PNG images of up to 8 bits through libpng, one byte a pixel, in
 * bands of rows from top to bottom. Open makes a State, whose Begin reads the header and refuses
 * what cannot be handled before any row buffer is made; Next then hands out the following rows.
 * The State keeps the libpng structures, the input and the row buffers together, and the position
 * moves forward only. Plain images are decoded band by band, interlaced ones whole at the first
 * call. OpenPngImage runs the same stream to its end to fill an image in memory.
 */
#include "exchange/pngimage.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <new>
#include <optional>

#include "exchange/pngio.h"
#include "image/bytebuffer.h"
#include "image/loadedimage.h"

namespace qtesk::exchange {

namespace {

// deflate gives at most about 1032 bytes for one: a file shorter than that share of its rows
// cannot hold them, whatever its header says.
constexpr std::int64_t MOST_INFLATED = 1032;
// Keeps the pixel count, and with it the width and the height, within an int32, which the casts in
// Width and Height rely on.
constexpr std::int64_t MOST_PIXELS = std::numeric_limits<std::int32_t>::max();

// Filled by ReadHeader and PrepareRows. It lives in the State, outside the functions that set a
// jump, so what they wrote is still there after an error. Palette entries past entryCount stay
// zero.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
    int interlace = PNG_INTERLACE_NONE;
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
    png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.type,
                 &header.interlace, nullptr, nullptr);
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &header.entryCount) != 0) {
        // Keeps the loop inside the palette: entry 255 ends at byte 3 * 255 + 2 = 767.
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
bool PrepareRows(png_structp png, png_infop info, Header& header) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Both ways give one byte a pixel, but packing keeps the value, since it is an index, while
    // the grey expansion scales it: a 4-bit 15 stays 15 in a palette image and becomes 255 in a
    // grey one.
    if (header.depth < 8) {
        if (header.type == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);
        } else {
            png_set_expand_gray_1_2_4_to_8(png);
        }
    }
    // Must come before png_read_update_info, which fixes the row layout from the transformations
    // asked for so far.
    header.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row buffers are sized at width bytes a row, so longer rows would run past them.
    // png_error jumps back to the setjmp above, and the function returns false.
    if (png_get_rowbytes(png, info) != header.width) {
        png_error(png, "unexpected row length");
    }
    return true;
}

// The same rule as ReadHeader's: no destructors here. Each pass goes over the same rows, which
// for an interlaced image are all of them.
bool ReadRows(png_structp png, const Header& header, std::uint8_t* into, png_uint_32 count,
              bool last) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // One pass for a plain image, several for an interlaced one, where each pass adds pixels to
    // what the earlier ones left. The buffer must therefore keep its contents between passes.
    for (int pass = 0; pass < header.passes; ++pass) {
        for (png_uint_32 y = 0; y < count; ++y) {
            png_read_row(png, into + std::size_t{y} * header.width, nullptr);
        }
    }
    // Reads the chunks after the pixels, which is only allowed once all rows are read; an error
    // there fails the last band too.
    if (last) {
        png_read_end(png, nullptr);
    }
    return true;
}

}  // namespace

// Held through a unique_ptr, so moving a PngImageStream leaves the file, the input and the libpng
// structures at their addresses.
struct PngImageStream::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // This body runs before the members are destroyed, so libpng's structures go while the input
    // they read from still exists. It also cleans up when Begin fails halfway.
    ~State() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, &info, nullptr);
        }
    }

    std::optional<image::InputFile> file;
    std::string path;
    std::optional<pngio::Input> input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    Header header;
    std::vector<std::uint8_t> palette;
    // The whole of an interlaced image; else the last two bands given, in turn, since a split
    // reads the next band while the last one's tiles are still being written.
    image::ByteBuffer rows;
    std::array<image::ByteBuffer, 2> bands;
    // Counts the bands decoded; its remainder by two picks the buffer.
    std::size_t turn = 0;
    std::int32_t next = 0;  // the first row not yet given
    // libpng cannot go on after a failure: every later call gives it again.
    std::optional<image::Refusal> failure;

    std::optional<image::Refusal> Begin();
    image::Result<std::span<const std::uint8_t>> Read(std::int32_t count);
    std::optional<image::Refusal> OutsidePalette(std::span<const std::uint8_t> given) const;
};

// Called once, with the input already set. The checks go from the header's type and depth to its
// sizes, and only then are the row transformations set up.
std::optional<image::Refusal> PngImageStream::State::Begin() {
    png = pngio::CreateRead(*input, info);
    if (png == nullptr) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    if (!ReadHeader(png, info, *input, header)) {
        return input->FailureOf(path);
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
    // The product is taken in 64 bits: PNG sizes stay below 2^31, so it cannot overflow.
    if (width * height > MOST_PIXELS) {
        return image::Refusal{
            .kind = image::Why::PngImageTooLarge, .path = path, .number = width, .count = height};
    }
    // The bytes of one row before compression: its bits rounded up to whole bytes, and one for the
    // filter type. Ten pixels of 4 bits give (40 + 7) / 8 + 1 = 6.
    const std::int64_t rowBytes = (width * header.depth + 7) / 8 + 1;
    // A negative count skips the check. For 1000 by 1000 pixels of 8 bits the rows take 1001 *
    // 1000 = 1001000 bytes: 970 available bytes could give 1001040 and pass, 969 only 1000008 and
    // are refused.
    if (const std::int64_t available = input->Available();
        available >= 0 && rowBytes * height > available * MOST_INFLATED) {
        return image::Refusal{
            .kind = image::Why::PngImageTooShort, .path = path, .number = width, .count = height};
    }
    // An interlaced image has a lower limit because all its rows must be held at once.
    if (header.interlace != PNG_INTERLACE_NONE && width * height > MOST_INTERLACED_PIXELS) {
        return image::Refusal{.kind = image::Why::PngInterlacedTooLarge,
                              .path = path,
                              .number = width,
                              .count = height};
    }
    if (!PrepareRows(png, info, header)) {
        return input->FailureOf(path);
    }
    // A grey image leaves the palette empty, which is how ImageOf tells that there is none.
    // Otherwise it has its full length, zeros after the last entry.
    if (header.type == PNG_COLOR_TYPE_PALETTE) {
        palette.assign(header.palette.begin(), header.palette.end());
    }
    return std::nullopt;
}

std::optional<image::Refusal> PngImageStream::State::OutsidePalette(
    std::span<const std::uint8_t> given) const {
    if (header.type != PNG_COLOR_TYPE_PALETTE) {
        return std::nullopt;
    }
    // With 16 entries, 15 passes and 16 is refused.
    const auto outside = std::find_if(given.begin(), given.end(),
                                      [&](std::uint8_t i) { return i >= header.entryCount; });
    if (outside == given.end()) {
        return std::nullopt;
    }
    // The position is turned back into a pixel of the whole image; next is still the band's first
    // row here. At width 100 and next 64, position 250 is x 50, y 66.
    const auto at = static_cast<std::int64_t>(outside - given.begin());
    const std::int64_t width = header.width;
    return image::Refusal{.kind = image::Why::PngIndexOutsidePalette,
                          .path = path,
                          .number = *outside,
                          .count = header.entryCount,
                          .x = static_cast<std::int32_t>(at % width),
                          .y = static_cast<std::int32_t>(at / width + next)};
}

image::Result<std::span<const std::uint8_t>> PngImageStream::State::Read(std::int32_t count) {
    const std::int64_t height = header.height;
    // Added in 64 bits, so a large count cannot overflow. Asking for no rows, or for more than are
    // left, is refused.
    if (count <= 0 || next + std::int64_t{count} > height) {
        return image::Refusal{image::Why::PngTruncated, path};
    }
    const std::size_t width = header.width;
    const bool interlaced = header.passes > 1;
    const std::size_t held = width * static_cast<std::size_t>(interlaced ? height : count);
    // A plain image's band stays valid through one further call and is overwritten by the second:
    // calls 0 and 2 share a buffer. An interlaced image's rows stay where they are.
    image::ByteBuffer& into = interlaced ? rows : bands[turn++ % bands.size()];
    // For an interlaced image this holds only at the first call, so it is decoded just once. A
    // band buffer is kept when it is large enough, as for a shorter last band.
    if (into.size() < held) {
        try {
            // Lets the old buffer go first, so that it and the new one need not fit in memory
            // together.
            into = image::ByteBuffer();
            into = image::ByteBuffer(held);
        } catch (const std::bad_alloc&) {
            return image::Refusal{image::Why::OutOfMemory, path};
        }
        if (interlaced && !ReadRows(png, header, into.data(), header.height, true)) {
            return input->FailureOf(path);
        }
    }
    // Cut to the rows asked for, since a reused buffer may be longer.
    std::span<const std::uint8_t> given(into.data(), width * static_cast<std::size_t>(count));
    if (interlaced) {
        given = std::span<const std::uint8_t>(into).subspan(width * static_cast<std::size_t>(next),
                                                            given.size());
    } else if (!ReadRows(png, header, into.data(), static_cast<png_uint_32>(count),
                         next + count == height)) {
        return input->FailureOf(path);
    }
    if (std::optional<image::Refusal> outside = OutsidePalette(given)) {
        return *outside;
    }
    // Moved only after the palette check, which needs the old value to name the row.
    next += count;
    return given;
}

PngImageStream::PngImageStream(std::unique_ptr<State> opened) : state(std::move(opened)) {}
PngImageStream::PngImageStream(PngImageStream&&) noexcept = default;
PngImageStream& PngImageStream::operator=(PngImageStream&&) noexcept = default;
PngImageStream::~PngImageStream() = default;

image::Result<PngImageStream> PngImageStream::Open(image::InputFile file) {
    // Copied before the file is moved into the State below.
    const std::string path = file.Path();
    return Started(path, [&](State& made) {
        made.file = std::move(file);
        made.file->ReadInOrder();
        // Made from the file in its final place in the State, not from the parameter, which has
        // been moved from.
        made.input.emplace(*made.file);
    });
}

image::Result<PngImageStream> PngImageStream::Open(std::span<const std::uint8_t> png,
                                                   const std::string& path) {
    // No file is set here, so Identity gives an empty one.
    return Started(path, [&](State& made) { made.input.emplace(png); });
}

// Shared by both ways to open: input must set the State's input, which Begin uses at once. On a
// refusal the State is destroyed on return, and libpng's structures with it.
image::Result<PngImageStream> PngImageStream::Started(const std::string& path,
                                                      const std::function<void(State&)>& input) {
    try {
        auto state = std::make_unique<State>();
        state->path = path;
        input(*state);
        if (std::optional<image::Refusal> refused = state->Begin()) {
            return *refused;
        }
        return PngImageStream(std::move(state));
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
}

// Fills in all but the pixels, which are left to the caller.
image::LoadedImage ImageOf(const PngImageStream& png, const std::string& path) {
    image::LoadedImage loaded;
    loaded.width = png.Width();
    loaded.height = png.Height();
    loaded.source = png.Identity();
    if (!png.Palette().empty()) {
        loaded.palette = png.Palette();
        loaded.hasPalette = true;
        loaded.paletteFile = path;
    }
    return loaded;
}

image::Result<image::LoadedImage> OpenPngImage(const std::string& path) {
    image::Result<image::InputFile> file = image::InputFile::Open(path);
    if (!file.Ok()) {
        return file.Failure();
    }
    image::Result<PngImageStream> png = PngImageStream::Open(std::move(file).Value());
    if (!png.Ok()) {
        return png.Failure();
    }
    PngImageStream& rows = png.Value();
    image::LoadedImage loaded = ImageOf(rows, path);
    try {
        // The desktop's preview needs the whole image; only its rows are held, once.
        loaded.pixels = image::ByteBuffer(static_cast<std::size_t>(rows.Width()) *
                                          static_cast<std::size_t>(rows.Height()));
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    std::size_t at = 0;
    for (std::int32_t y = 0; y < rows.Height(); y += image::TILE_SIZE) {
        // The last band is cut to the rows left: with tiles of 64 rows, a height of 100 is read as
        // 64 and 36.
        image::Result<std::span<const std::uint8_t>> band =
            rows.Next(std::min(image::TILE_SIZE, rows.Height() - y));
        if (!band.Ok()) {
            return band.Failure();
        }
        // Copied at once, because the stream reuses its band buffers.
        std::copy(band.Value().begin(), band.Value().end(), loaded.pixels.begin() + at);
        at += band.Value().size();
    }
    return loaded;
}

// Looks at the last four characters only, with ASCII capitals lowered whatever the locale: "A.PNG"
// passes, and so does ".png" alone.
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

std::int32_t PngImageStream::Width() const {
    return static_cast<std::int32_t>(state->header.width);
}

std::int32_t PngImageStream::Height() const {
    return static_cast<std::int32_t>(state->header.height);
}

const std::vector<std::uint8_t>& PngImageStream::Palette() const {
    return state->palette;
}

image::FileIdentity PngImageStream::Identity() const {
    return state->file ? state->file->Identity() : image::FileIdentity{};
}

// The first failure is kept and given again without touching libpng. That holds for a refused row
// count as well, after which the stream gives no more rows.
image::Result<std::span<const std::uint8_t>> PngImageStream::Next(std::int32_t rows) {
    if (state->failure) {
        return *state->failure;
    }
    image::Result<std::span<const std::uint8_t>> read = state->Read(rows);
    if (!read.Ok()) {
        state->failure = read.Failure();
    }
    return read;
}

bool HasPngSignature(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1A, '\n'};
    // The length is tested first, since the comparison reads eight bytes from start.
    return start.size() >= SIGNATURE.size() &&
           std::equal(SIGNATURE.begin(), SIGNATURE.end(), start.begin());
}

}  // namespace qtesk::exchange
